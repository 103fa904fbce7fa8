/*
 * Checks which raw MIDI address, written hw:card,device,subdevice, bridgedRawMidiDevice gives for
 * the facts of a sequencer port, and for which facts it gives none. kernelPort builds the facts of
 * a card's port, and two helpers each change one of them. The single test runs a table in which
 * types, names and numbers vary, so that a port is accepted only when they all point to the same
 * raw device.
 */
#include "transport/AlsaCardOutput.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

// Which sequencer ports the app writes to a card's raw MIDI device. No machine that runs the
// tests has a card with a synthesizer (OPL3, Emux), so the decision is tested on the facts
// that the kernel's drivers give their ports (snd-seq-midi, snd-usb-audio, opl3, emux,
// snd-virmidi); the rig's USB pedal checks the lookup of those facts on a real kernel.

namespace
{
// The types as the kernel's drivers give their ports.
constexpr unsigned int bridgePort =
    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;
// Has the synthesizer bit and lacks the plain port bit, like the OPL3 and Emux types below, yet
// its case expects the raw device. The synthesizer bit alone is therefore no ground for refusal;
// here the port's name matches the subdevice's.
constexpr unsigned int usbSynthPort = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_MIDI_GM |
                                      SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_SYNTHESIZER;
constexpr unsigned int opl3Port = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_MIDI_GM |
                                  SND_SEQ_PORT_TYPE_DIRECT_SAMPLE | SND_SEQ_PORT_TYPE_HARDWARE |
                                  SND_SEQ_PORT_TYPE_SYNTHESIZER;
constexpr unsigned int emuxPort = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_MIDI_GM |
                                  SND_SEQ_PORT_TYPE_MIDI_GS | SND_SEQ_PORT_TYPE_MIDI_XG | SND_SEQ_PORT_TYPE_HARDWARE |
                                  SND_SEQ_PORT_TYPE_SYNTHESIZER;
// Differs from bridgePort in one bit: software in place of hardware.
constexpr unsigned int virtualCardPort =
    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_PORT;

struct PortCase
{
    const char* what;
    AlsaCardOutput::SequencerPortFacts facts;
    const char* expected; // "" for the sequencer
};

// Starts from a port of a kernel client whose raw MIDI output exists. The number of subdevices
// matters to the names: "MPU-401" fits a device with one, while "UART-1" fits port 1 of a device
// with two.
AlsaCardOutput::SequencerPortFacts kernelPort (int card, int port, unsigned int type, const char* name,
                                               const char* deviceName, const char* subdeviceName, int subdevices)
{
    AlsaCardOutput::SequencerPortFacts facts;
    facts.kernelClient = true;
    facts.card = card;
    facts.port = port;
    facts.type = type;
    facts.name = name;
    facts.rawMidiOutputExists = true;
    facts.rawMidiDeviceName = deviceName;
    facts.rawMidiSubdeviceName = subdeviceName;
    facts.rawMidiSubdevices = subdevices;
    return facts;
}

// Changes a copy, so the remaining facts stay as kernelPort set them.
AlsaCardOutput::SequencerPortFacts withoutRawMidiOutput (AlsaCardOutput::SequencerPortFacts facts)
{
    facts.rawMidiOutputExists = false;
    return facts;
}

// Leaves the card, type and names as they were. The case that uses it has the same facts as the
// accepted first pedal port except for this one, so only the kind of client can cause the refusal.
AlsaCardOutput::SequencerPortFacts ofUserClient (AlsaCardOutput::SequencerPortFacts facts)
{
    facts.kernelClient = false;
    return facts;
}
} // namespace

TEST (AlsaBridgePort, OnlyTheBridgePortOfACardsRawMidiOutputIsWrittenToTheDevice)
{
    // The port number holds both device and subdevice, with 32 ports to a device: port 33 is 1 *
    // 32 + 1 and gives "hw:2,1,1" on card 2, and port 34 gives device 1, subdevice 2. The same
    // numbers appear in the fallback name "MIDI 3-1-2" for card 3. A suffix counts only where
    // there are several subdevices, so "MPU-401-0" is refused for a device with one.
    const PortCase cases[] = {
        { "a USB-MIDI pedal's first port", kernelPort (1, 0, bridgePort, "Plinx MIDI 1", "Plinx", "Plinx MIDI 1", 2),
          "hw:1,0,0" },
        { "its second port", kernelPort (1, 1, bridgePort, "Plinx MIDI 2", "Plinx", "Plinx MIDI 2", 2), "hw:1,0,1" },
        { "a port of the card's second device", kernelPort (2, 33, bridgePort, "Out B", "Dev", "Out B", 2),
          "hw:2,1,1" },
        { "a USB synthesizer's port, typed by the USB driver",
          kernelPort (1, 0, usbSynthPort, "SC-8850 Part A", "SC-8850", "SC-8850 Part A", 4), "hw:1,0,0" },
        { "unnamed subdevice, one port: the device's name", kernelPort (0, 0, bridgePort, "MPU-401", "MPU-401", "", 1),
          "hw:0,0,0" },
        { "unnamed subdevices, several ports: the device's name and number",
          kernelPort (0, 1, bridgePort, "UART-1", "UART", "", 2), "hw:0,0,1" },
        { "no names at all, one port", kernelPort (3, 0, bridgePort, "MIDI 3-0", "", "", 1), "hw:3,0,0" },
        { "no names at all, several ports", kernelPort (3, 34, bridgePort, "MIDI 3-1-2", "", "", 4), "hw:3,1,2" },

        // The card's MIDI UART would get what was meant for its synthesizer.
        { "an OPL3 FM port beside the card's MIDI UART",
          kernelPort (0, 0, opl3Port, "OPL3 FM Port", "MPU-401 UART", "MPU-401 UART", 1), "" },
        { "an Emux WaveTable port beside the card's MIDI UART",
          kernelPort (0, 1, emuxPort, "Emu10k1 Port 1", "EMU10K1 MPU-401 (UART)", "", 2), "" },
        { "a hardware port whose name is not the subdevice's",
          kernelPort (1, 0, bridgePort, "Plinx MIDI 1", "Plinx", "Plinx MIDI 2", 2), "" },
        { "one port named as if there were several", kernelPort (0, 0, bridgePort, "MPU-401-0", "MPU-401", "", 1), "" },
        { "a virtual card's port", kernelPort (0, 0, virtualCardPort, "VirMIDI 0-0", "Virtual Raw MIDI", "", 1), "" },
        { "a port without a raw MIDI output of its numbers",
          withoutRawMidiOutput (kernelPort (1, 0, bridgePort, "Plinx MIDI 1", "", "", 0)), "" },
        { "a program's port that copies a card's names",
          ofUserClient (kernelPort (1, 0, bridgePort, "Plinx MIDI 1", "Plinx", "Plinx MIDI 1", 2)), "" },
        { "a kernel client of no card", kernelPort (-1, 0, bridgePort, "Timer", "", "", 0), "" },
    };

    for (const auto& c : cases)
    {
        // Names the row in a failure message, since every row runs through the same expectation.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (AlsaCardOutput::bridgedRawMidiDevice (c.facts), juce::String (c.expected));
    }
}
