#pragma once

#include "InterfaceBaseClass.h"
#include "MidiService.h"

#include <array>
#include <atomic>

/** The MIDI transport without widgets: the output ports, the input ports or both, as listed
    at construction, the outputs read again on request (readOutputsAgain). A component only
    because every transport is one; it has no children and is never placed in a window. The
    port at index k of a list has the device id k + 1; N + 1 (N ports) stands for none. A
    device id opens the very device that was listed under it (its identifier and name as
    last read), or nothing once that device has gone: never another device that has taken
    its place in the list. The update without a window uses it as it is; the panel's
    transport (MidiInterfaceClass) puts its selectors on it.

    Threads: construction, destruction, the opening and closing of ports, IsConnected and
    getHeight run on the message thread, and assert it; Tx and IsOutputPresent on the upload
    thread; handleIncomingMidiMessage on the MIDI service's thread; Rx on one thread at a
    time.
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

    /** 0: no controls. */
    int getHeight() override;

    /** Open the port with this id, and say the connection may have changed. */
    void setOutputDevice (int id) override;
    void setInputDevice (int id) override;

    /** Close the port of that direction and open the one with this id (none for an id
        outside 1 … N). */
    void openOutputDevice (int id);
    void openInputDevice (int id);

    void setOutputDisconnected();
    void setInputDisconnected();

    /** Closes the output port when its device has gone since it was opened (unplugged,
        switched off), and keeps why for getOutputProblem, naming the port and what to do;
        true then. Nothing is sent through the port here: it is only looked for. */
    bool closeOutputIfGone();

    /** Reads the output ports again, as the system lists them now; true when the list
        changed. Ids then follow the new list; the port open stays open, for its device. */
    bool readOutputsAgain();

    /** When the port last open went away (closeOutputIfGone) and no other was chosen since,
        and the list now holds one port of its name, that port is opened: the pedal plugged in
        again, a new device of the same name. True when it was tried (getOutputProblem says
        when it did not open). */
    bool reopenIfBack();

    /** Why the output port last chosen is not open, naming it ("The MIDI port "Plinx MIDI 1"
        is in use by another program …"), or "" when it is open or none was chosen. */
    juce::String getOutputProblem() const;

    /** The output ports' names as last read: id k names the port at index k - 1. */
    const juce::StringArray& getOutputNames() const noexcept { return outputDeviceNames; }

    /** The output devices (name and the system's identifier) as last read, by the same index. */
    const juce::Array<juce::MidiDeviceInfo>& getOutputDevices() const noexcept { return outputDevices; }

    /** The input ports' names as listed at construction, by index. */
    const juce::StringArray& getInputNames() const noexcept { return inputDeviceNames; }

    /** The device the output port now open was opened for, or an empty one when none is open. */
    juce::MidiDeviceInfo getOpenOutputDevice() const;

    /** MIDI service thread: appends the message's bytes to the receive ring. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

protected:
    const bool hasOutputs;
    const bool hasInputs;

private:
    static constexpr juce::uint32 ringSize = 256;

    static juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices);

    MidiService& midiService;

    juce::Array<juce::MidiDeviceInfo> outputDevices; // as last read, by index
    juce::StringArray outputDeviceNames;
    MidiOutputPort* midiOutput = nullptr; // owned; guarded by outputLock
    juce::MidiDeviceInfo openOutputDeviceInfo; // the device midiOutput was opened for; guarded by outputLock
    juce::String outputProblem; // written on the message thread
    juce::MidiDeviceInfo goneDevice; // the device of the port closed as gone, until another choice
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
