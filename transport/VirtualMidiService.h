#pragma once

#include "MidiService.h"

#include <mutex>
#include <vector>

/** Virtual MIDI ports in place of the operating system's MIDI service, for machines without
    MIDI (BRELLOMAT_VIRTUAL_MIDI). Output ports are named "Virtual Out 1" … "Virtual Out N",
    input ports "Virtual In 1" …; each port has an identifier of its own ("virtual-out-K",
    "virtual-in-K") that no other port ever gets. An input port opens, and nothing ever
    arrives on it. Given a capture folder, every output port writes each message it is sent
    as one flushed line in out-K.tsv (K = the port's number), stamped by the steady clock:
    <microseconds> TAB <length> TAB <bytes as uppercase hex, space-separated>.

    Given an unplug file (BRELLOMAT_VIRTUAL_UNPLUG), the output ports whose numbers it lists
    are unplugged from the moment the service next looks at the file (each time it lists,
    opens or sends): such a port leaves the list, cannot be opened, and what is sent through
    a port of it that is still open fails ("No such device"). A number taken out of the file
    plugs its port back in, at its place in the list and under its name, as a new device
    with an identifier of its own ("virtual-out-K-2" the second time), as a USB device comes
    back: a port opened before stays dead. A port listed from the start is one plugged in
    later.

    Given a ports file (BRELLOMAT_VIRTUAL_PORTS), the output ports it describes take its names
    and USB identities, one line a port: <K> TAB <name>, then optionally TAB <serial number>
    TAB <USB socket> TAB <vendor id>:<product id> (hex), "-" for a field left empty. So two
    ports can be twins: one name, two serial numbers. A port plugged in again is the same
    unit. All members are safe to call from any thread.
*/
class VirtualMidiService : public MidiService
{
public:
    VirtualMidiService (int numOutputs, int numInputs, juce::File captureFolder = {}, juce::File unplugFile = {},
                        juce::File portsFile = {});
    ~VirtualMidiService() override;

    /** The service that BRELLOMAT_VIRTUAL_MIDI=N[,M], BRELLOMAT_CAPTURE_DIR,
        BRELLOMAT_VIRTUAL_UNPLUG and BRELLOMAT_VIRTUAL_PORTS ask for, or
        null when the variable is not set. A malformed value is reported on stderr and gives
        a service without ports, so that no real port is touched by mistake. */
    static std::unique_ptr<VirtualMidiService> fromEnvironment();

    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device,
                                              juce::MidiInputCallback* callback) override;
    UsbIdentity usbIdentityOf (const juce::MidiDeviceInfo& device) override;

    /** The steady clock in microseconds, as the capture lines give it. */
    static juce::int64 nowMicroseconds();

protected:
    // Test seam: the tests' MIDI service (tests/support/TestMidiService) unplugs and adds
    // output ports, and sees, and may refuse, every message, through the three members below.
    // They name an output by its index among all outputs ever made: port "Virtual Out K"
    // (K = index + 1) keeps it wherever it stands in the list.

    /** The output port at this index is unplugged, as the unplug file would do it. */
    void unplugOutput (int outputIndex);

    /** The unplugged output port at this index comes back, as a new device of its name, or
        as the very device it was (identifier and name), as a sequencer client can. */
    void plugBackIn (int outputIndex, bool asTheSameDevice = false);

    /** A new output port appears at this position of the list (0: first), named "Virtual
        Out K" unless a name is given, with this unit; returns its index, K - 1. */
    int addOutput (int position, const juce::String& name = {}, const UsbIdentity& usb = {});

    /** The output port at this index takes this name and unit, as the ports file gives them. */
    void describeOutput (int outputIndex, const juce::String& name, const UsbIdentity& usb);

    /** Sending thread, with the output's lock held: the output at this index takes a message
        stamped with these microseconds (its capture line's), its device being there: the
        sender's own bytes. A failure returned is the send's, and nothing is captured. Here
        every message is taken. */
    virtual juce::Result take (int outputIndex, const juce::uint8* bytes, int size, juce::int64 microseconds);

private:
    class OutputPort;
    class InputPort;
    struct Output;

    juce::Result send (Output& output, const juce::String& openedFor, const juce::uint8* bytes, int size);
    Output& makeOutput();
    Output& outputAt (int outputIndex) const;
    void readUnplugFile();
    void readPortsFile (const juce::File& file);

    juce::Array<juce::MidiDeviceInfo> inputs;
    juce::File captureFolder;
    juce::File unplugFile;

    mutable std::mutex lock; // guards the outputs and their order
    std::vector<std::unique_ptr<Output>> outputs; // by index
    std::vector<Output*> listOrder; // as listed, unplugged ones included

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiService)
};
