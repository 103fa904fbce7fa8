#pragma once

#include "InterfaceBaseClass.h"
#include "MidiService.h"

#include <array>
#include <atomic>

/** The MIDI transport without widgets: the output ports, the input ports or both, as listed
    at construction, the outputs read again on request (readOutputsAgain), each output with the
    USB unit behind it where the system knows it. A component only because every transport is
    one; it has no children and is never placed in a window. The port at index k of a list has
    the device id k + 1; N + 1 (N ports) stands for none. A device id opens the very port that
    was listed under it (its device and its unit as last read), or nothing once that port has
    gone: never another that has taken its place in the list.

    An upload holds the output port open as it starts (HoldOutput) until it has ended: in
    between nothing replaces or closes that port (a choice of another is refused), so an
    upload sends to one device from its first message to its last; a device that goes takes
    its port with it, and the upload fails. The update without a window uses it as it is; the
    panel's transport (MidiInterfaceClass) puts its selectors on it.

    Threads: construction, destruction, the opening and closing of ports, IsConnected, HoldOutput
    and getHeight run on the message thread, and assert it; Tx, IsOutputPresent and
    ReleaseOutput on the upload thread (ReleaseOutput also on the message thread);
    handleIncomingMidiMessage on the MIDI service's thread; Rx on one thread at a time.
*/
class MidiPorts : public InterfaceBaseClass, public juce::MidiInputCallback
{
public:
    MidiPorts (bool withOutputs, bool withInputs);
    ~MidiPorts() override;

    int Rx (void* buffer, unsigned long length) override;
    int Tx (const void* data, unsigned long length) override;
    juce::String getTxError() override;
    bool IsOutputPresent() override;
    bool IsConnected() override;
    bool HoldOutput() override;
    void ReleaseOutput() override;

    /** 0: no controls. */
    int getHeight() override;

    /** Open the port with this id, and say the connection may have changed. */
    void setOutputDevice (int id) override;
    void setInputDevice (int id) override;

    /** Close the port of that direction and open the one with this id (none for an id
        outside 1 … N). The output port already open for that very port stays open as it is.
        Refused while an upload holds the output: false then, and nothing changes. */
    bool openOutputDevice (int id);
    void openInputDevice (int id);

    /** Reads the output ports again and opens this one: the very port a choice was made for,
        wherever it stands now. One no longer listed is not opened (nor is any other): nothing
        is open then, and getOutputProblem says that it is not connected any more. False then,
        and when refused while an upload holds the output. */
    bool openListedPort (const ListedPort& port);

    /** Closes the output port; refused while an upload holds it (false). */
    bool setOutputDisconnected();
    void setInputDisconnected();

    /** Whether an upload holds the output port now. */
    bool isOutputHeld() const;

    /** Closes the output port when its device has gone since it was opened (unplugged,
        switched off), and keeps why for getOutputProblem, naming the port and what to do;
        true then. Nothing is sent through the port here: it is only looked for. Also while an
        upload holds it: the upload then fails at its next message. */
    bool closeOutputIfGone();

    /** Reads the output ports again, as the system lists them now; true when the list
        changed. Ids then follow the new list; the port open stays open, for its device. */
    bool readOutputsAgain();

    /** When the port last open went away (closeOutputIfGone) and no other was chosen since,
        and that very unit is back (the same serial number or, without one, the same USB
        socket; for a port with no USB identity, a port of its name that was not listed beside
        it when it went), that port is opened: the pedal plugged in again, to the system a new device.
        Not when two ports could be it, nor while an upload holds the output. True when it was
        tried (getOutputProblem says when it did not open). */
    bool reopenIfBack();

    /** Why the output port last chosen is not open, naming it ("The MIDI port "Plinx MIDI 1"
        is in use by another program …"), or "" when it is open or none was chosen. */
    juce::String getOutputProblem() const;

    /** The output ports' names as last read: id k names the port at index k - 1. */
    const juce::StringArray& getOutputNames() const noexcept { return outputDeviceNames; }

    /** The output ports (device and unit) as last read, by the same index. */
    const PortList& getOutputPorts() const noexcept { return outputPorts; }

    /** The id of this port in the list as last read, or 0 when it is not there. */
    int idOf (const ListedPort& port) const { return outputPorts.indexOf (port) + 1; }

    /** The input ports' names as listed at construction, by index. */
    const juce::StringArray& getInputNames() const noexcept { return inputDeviceNames; }

    /** The port the output now open was opened for, or an empty one when none is open. */
    ListedPort getOpenOutputPort() const;

    /** MIDI service thread: appends the message's bytes to the receive ring. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

protected:
    const bool hasOutputs;
    const bool hasInputs;

private:
    static constexpr juce::uint32 ringSize = 256;

    bool isListed (int id) const; // 1 … N
    bool mayChangeOutputTo (int id) const; // under outputLock
    void closeOutput(); // under outputLock

    MidiService& midiService;

    PortList outputPorts; // as last read, by index
    juce::StringArray outputDeviceNames;
    std::unique_ptr<MidiOutputPort> midiOutput; // guarded by outputLock
    ListedPort openOutputPort; // the port midiOutput was opened for; guarded by outputLock
    bool outputHeld = false; // an upload holds midiOutput; guarded by outputLock
    juce::String outputProblem; // written on the message thread
    ListedPort gonePort; // the port closed as gone, until another choice
    PortList listedWhenGone; // the ports last read when it went: none of them is the pedal back
    juce::String txError; // written by Tx, under outputLock
    juce::Array<juce::MidiDeviceInfo> inputDevices;
    juce::StringArray inputDeviceNames;
    std::atomic<MidiInputPort*> midiInput { nullptr }; // owned; written on the message thread

    // The receive ring: one producer (the input callback), one consumer (Rx), no lock.
    std::array<std::atomic<juce::uint8>, ringSize> rxBuffer {};
    std::atomic<juce::uint32> rxWriteIndex { 0 };
    std::atomic<juce::uint32> rxReadIndex { 0 };

    // Held by Tx for one send and by every opening and closing of the output port, so the
    // port never goes away under a send on the upload thread.
    juce::CriticalSection outputLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPorts)
};
