#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <optional>

/** Linux: whether one sequencer port (as JUCE identifies it, "client-port", with its name) is
    still there, asked of the sequencer for that port alone, through the process's one handle
    for such looks (SequencerLook.h): no look, port or pedal makes a client of its own. */
class SequencerPortPresence
{
public:
    explicit SequencerPortPresence (const juce::MidiDeviceInfo& device);
    ~SequencerPortPresence();

    /** Whether the port is there, under its name; none when the sequencer cannot be asked (no
        handle, an identifier that is not the sequencer's). Any thread. */
    std::optional<bool> isThere();

private:
    int client = -1, port = -1;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (SequencerPortPresence)
};
