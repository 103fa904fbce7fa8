#include "SequencerPortPresence.h"

#include <alsa/asoundlib.h>

struct SequencerPortPresence::Handle
{
    Handle() { snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK); }
    ~Handle()
    {
        if (seq != nullptr)
            snd_seq_close (seq);
    }

    snd_seq_t* seq = nullptr;
};

SequencerPortPresence::SequencerPortPresence (const juce::MidiDeviceInfo& device)
    : handle (std::make_unique<Handle>()),
      name (device.name)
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
    if (handle->seq == nullptr || client < 0)
        return std::nullopt;

    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);

    if (snd_seq_get_any_port_info (handle->seq, client, port, info) < 0)
        return false;

    return juce::String::fromUTF8 (snd_seq_port_info_get_name (info)) == name;
}
