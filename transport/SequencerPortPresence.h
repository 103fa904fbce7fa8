#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <optional>

/** Linux: whether one sequencer port (as JUCE identifies it, "client-port", with its name) is
    still there, asked of the sequencer for that port alone. It keeps a sequencer handle of its
    own for its life: each handle is a client, which the sequencer announces to every listener
    as it comes and goes, so one is made when the port is opened, not at each look. */
class SequencerPortPresence
{
public:
    explicit SequencerPortPresence (const juce::MidiDeviceInfo& device);
    ~SequencerPortPresence();

    /** Whether the port is there, under its name; none when the sequencer cannot be asked (no
        handle, an identifier that is not the sequencer's). One thread at a time. */
    std::optional<bool> isThere();

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    int client = -1, port = -1;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (SequencerPortPresence)
};
