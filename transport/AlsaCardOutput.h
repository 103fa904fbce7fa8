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
/** What the sequencer says of a port, and what the card of its client says of the raw MIDI
    output that the sequencer's bridge (snd-seq-midi) would have made a port of that number
    for: device port / 32, subdevice port % 32. */
struct SequencerPortFacts
{
    bool kernelClient = false;
    int card = -1; // the client's card, -1 for a client of none
    int port = 0;
    unsigned int type = 0; // SND_SEQ_PORT_TYPE_* bits
    juce::String name;

    bool rawMidiOutputExists = false;
    juce::String rawMidiDeviceName;
    juce::String rawMidiSubdeviceName;
    int rawMidiSubdevices = 0; // the larger of the device's output and input counts, as the bridge counts its ports
};

/** The raw MIDI device ("hw:C,D,S") whose bridge port these facts describe, or "" when the
    port is anything else and its messages go through the sequencer.

    Other kernel clients have cards and hardware ports too: a card's OPL3 "FM Port" or an Emux
    "WaveTable Port" is a synthesizer on the card, and the raw MIDI device of the same numbers
    is the card's MIDI UART, whatever hangs on its MIDI OUT. So a port counts as the bridge's
    only when it is of the bridge's types and carries the name the bridge gives the subdevice. */
juce::String bridgedRawMidiDevice (const SequencerPortFacts& facts);

/** The raw MIDI device ("hw:C,D,S") behind a sequencer port given as JUCE identifies it
    ("client-port"), or "" when the port is not the bridge's port of a card's raw MIDI output. */
juce::String rawMidiNameFor (const juce::String& sequencerIdentifier);

/** Keeps libasound's own error lines ("ALSA lib …") off standard error, for the whole process;
    called once, before the first call into libasound. */
void keepLibraryErrorsOffStandardError();

/** Opens the card's raw MIDI output for writing. Never waits for a device that another
    program holds: whyNot then says so. */
std::unique_ptr<MidiOutputPort> open (const juce::String& rawMidiName, juce::String& whyNot);
} // namespace AlsaCardOutput
