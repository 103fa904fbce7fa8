#include "SequencerPortPresence.h"

#include <alsa/asoundlib.h>
#include <mutex>

/** The process's one handle for these looks, made at the first and kept to the end: each
    handle is a client, which the sequencer announces to every listener as it comes and goes,
    so pedals opened one after another, or many at once, cost no client each. */
struct SequencerPortPresence::Handle
{
    static Handle& shared()
    {
        static Handle handle;
        return handle;
    }

    ~Handle()
    {
        if (seq != nullptr)
            snd_seq_close (seq);
    }

    snd_seq_t* get()
    {
        // Under the lock: a look opens the handle once, and one look at a time uses it.
        if (!opened)
        {
            opened = true;

            if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
                seq = nullptr;
        }

        return seq;
    }

    std::mutex lock;

private:
    Handle() = default;

    snd_seq_t* seq = nullptr;
    bool opened = false;
};

SequencerPortPresence::SequencerPortPresence (const juce::MidiDeviceInfo& device)
    : name (device.name)
{
    const auto clientText = device.identifier.upToFirstOccurrenceOf ("-", false, false);
    const auto portText = device.identifier.fromFirstOccurrenceOf ("-", false, false);

    if (clientText.isNotEmpty() && clientText.containsOnly ("0123456789") && portText.isNotEmpty() &&
        portText.containsOnly ("0123456789"))
    {
        client = clientText.getIntValue();
        port = portText.getIntValue();
    }
}

SequencerPortPresence::~SequencerPortPresence() = default;

std::optional<bool> SequencerPortPresence::isThere()
{
    if (client < 0)
        return std::nullopt;

    auto& handle = Handle::shared();
    const std::lock_guard<std::mutex> guard (handle.lock);
    auto* seq = handle.get();

    if (seq == nullptr)
        return std::nullopt;

    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);

    if (snd_seq_get_any_port_info (seq, client, port, info) < 0)
        return false;

    return juce::String::fromUTF8 (snd_seq_port_info_get_name (info)) == name;
}
