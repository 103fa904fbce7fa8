#pragma once

#include "MidiService.h"

/** Linux: the output of a sound card's MIDI interface (a USB-MIDI pedal), written through
    the card's raw MIDI device rather than the sequencer.

    JUCE sends to a sequencer port, and the sequencer's bridge to a card (snd-seq-midi)
    copies each event into the card's raw MIDI buffer, dropping an event that does not fit
    without telling the sender. A message written to the raw MIDI device instead waits for
    room, and the drain that follows it returns once the driver has handed the last byte to
    the device, or reports why it could not. Ports of software clients (and the sequencer
    ports of a virtual card, which are software too) are not cards' outputs and stay with
    JUCE.
*/
namespace AlsaCardOutput
{
/** The raw MIDI device ("hw:C,D,S") behind a sequencer port given as JUCE identifies it
    ("client-port"), or "" when the port is not a card's hardware port. */
juce::String rawMidiNameFor (const juce::String& sequencerIdentifier);

/** Opens the card's raw MIDI output for writing. Never waits for a device that another
    program holds: whyNot then says so. */
std::unique_ptr<MidiOutputPort> open (const juce::String& rawMidiName, juce::String& whyNot);
} // namespace AlsaCardOutput
