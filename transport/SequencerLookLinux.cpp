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

std::optional<SequencerAddress> sequencerAddressOf (const juce::String& identifier)
{
    const auto clientText = identifier.upToFirstOccurrenceOf ("-", false, false);
    const auto portText = identifier.fromFirstOccurrenceOf ("-", false, false);

    if (clientText.isEmpty() || portText.isEmpty() || !clientText.containsOnly ("0123456789") ||
        !portText.containsOnly ("0123456789"))
        return std::nullopt;

    return SequencerAddress { clientText.getIntValue(), portText.getIntValue() };
}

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
