#pragma once

#include <juce_core/juce_core.h>

#include <alsa/asoundlib.h>
#include <functional>
#include <optional>

/** A sequencer port's address, as JUCE identifies the port: "client-port", "24-0". */
struct SequencerAddress
{
    int client = 0, port = 0;
};

/** The address in JUCE's identifier of a sequencer port; none for any other text. */
std::optional<SequencerAddress> sequencerAddressOf (const juce::String& identifier);

/** Linux: the process's one sequencer handle for looking ports and clients up (is a port still
    there, which card a client is, which raw MIDI device a card's port is), made at the first
    look that can open it and kept to the end. Each handle is a client, which the sequencer
    announces to every listener as it comes and goes: one for every look of the process costs
    them two announcements in all, not two at each look, port or pedal. Calls the look with the handle, under its lock so that one look at a time uses
    it; with null when the sequencer cannot be opened. Any thread. */
void lookUpInTheSequencer (const std::function<void (snd_seq_t*)>& look);
