#include "SequencerPortPresence.h"
#include "SequencerLook.h"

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

    std::optional<bool> there;

    lookUpInTheSequencer (
        [&] (snd_seq_t* seq)
        {
            if (seq == nullptr)
                return;

            snd_seq_port_info_t* info = nullptr;
            snd_seq_port_info_alloca (&info);
            there = snd_seq_get_any_port_info (seq, client, port, info) >= 0 &&
                    juce::String::fromUTF8 (snd_seq_port_info_get_name (info)) == name;
        });

    return there;
}
