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
    snd_seq_t* seq = nullptr; // guarded by lock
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

    // Tried again at each look until it opens: a sequencer not there at the first look (its
    // module loaded later) is not given up on for the rest of a station's day.
    if (handle.seq == nullptr && snd_seq_open (&handle.seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        handle.seq = nullptr;

    look (handle.seq);
}
