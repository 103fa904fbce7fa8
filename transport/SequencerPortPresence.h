#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <optional>

/** Linux: whether one sequencer port (as JUCE identifies it, "client-port", with its name) is
    still there, asked of the sequencer for that port alone. Every look of the process goes
    through one sequencer handle, made at the first look and kept: each handle is a client,
    which the sequencer announces to every listener as it comes and goes, so no look, port or
    pedal makes one of its own. */
class SequencerPortPresence
{
public:
    explicit SequencerPortPresence (const juce::MidiDeviceInfo& device);
    ~SequencerPortPresence();

    /** Whether the port is there, under its name; none when the sequencer cannot be asked (no
        handle, an identifier that is not the sequencer's). Any thread. */
    std::optional<bool> isThere();

private:
    struct Handle;
    int client = -1, port = -1;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (SequencerPortPresence)
};
