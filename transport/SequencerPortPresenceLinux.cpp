/*
 * Looks up one sequencer port by its address and compares the name found there with the device's.
 */
#include "SequencerPortPresence.h"
#include "SequencerLook.h"

SequencerPortPresence::SequencerPortPresence (const juce::MidiDeviceInfo& device)
    : name (device.name)
{
    if (const auto address = sequencerAddressOf (device.identifier))
    {
        client = address->client;
        port = address->port;
    }
}

SequencerPortPresence::~SequencerPortPresence() = default;

std::optional<bool> SequencerPortPresence::isThere()
{
    // Still -1 when the identifier was no sequencer address: the answer is then unknown, not
    // "gone".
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
            // The name counts too, as a freed address can be given to another port.
            there = snd_seq_get_any_port_info (seq, client, port, info) >= 0 &&
                    juce::String::fromUTF8 (snd_seq_port_info_get_name (info)) == name;
        });

    return there;
}
