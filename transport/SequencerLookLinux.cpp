#include "SequencerLook.h"

#include <mutex>

namespace
{
struct Handle
{
    ~Handle()
    {
        if (seq != nullptr)
            snd_seq_close (seq);
    }

    std::mutex lock;
    snd_seq_t* seq = nullptr;
    bool opened = false; // guarded by lock
};
} // namespace

void lookUpInTheSequencer (const std::function<void (snd_seq_t*)>& look)
{
    static Handle handle;
    const std::lock_guard<std::mutex> guard (handle.lock);

    if (!handle.opened)
    {
        handle.opened = true;

        if (snd_seq_open (&handle.seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
            handle.seq = nullptr;
    }

    look (handle.seq);
}
