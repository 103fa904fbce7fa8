#pragma once

#include "transport/VirtualMidiService.h"

#include <functional>
#include <map>

/** The product's virtual MIDI ports (VirtualMidiService) with what only the tests need: every
    message an output port took, kept in memory with the microseconds of its capture line;
    outputs that fail to open, refuse what they are sent, are unplugged or plugged in; inputs
    that fail to open or are fed bytes, delivered from a thread of the port's own; and a log
    of the ports' opening, starting, stopping and closing. All members are safe to call from
    any thread.
*/
class TestMidiService : public VirtualMidiService
{
public:
    struct SentMessage
    {
        juce::int64 microseconds;
        std::vector<juce::uint8> bytes;
        const juce::uint8* source = nullptr; // where the sender's bytes were as they were sent
    };

    TestMidiService (int numOutputs, int numInputs, juce::File captureFolder = {}, juce::File unplugFile = {});
    ~TestMidiService() override;

    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device,
                                              juce::MidiInputCallback* callback) override;

    /** The members below name an output by its index among all outputs ever made: port
        "Virtual Out K" (K = index + 1) keeps it wherever it stands in the list. */

    /** Every message that the output port at this index has taken, in order. */
    std::vector<SentMessage> sentTo (int outputIndex) const;

    /** Opening the port at this index fails from now on, for this reason. */
    void failToOpenOutput (int outputIndex, const juce::String& whyNot = "could not be opened");

    /** Every message sent to the port at this index fails from now on, for this reason, and
        is not taken; an empty reason lets them through again. */
    void refuseSends (int outputIndex, const juce::String& why);
    void failToOpenInput (int inputIndex);

    /** The output port at this index vanishes: it leaves the list, messages sent through a
        port that is still open fail ("No such device") and are not taken, and it cannot
        be opened again (plugBackIn brings a new device of its name). */
    using VirtualMidiService::unplugOutput;

    /** The unplugged output port at this index is plugged in again: a new device of the same
        name ("virtual-out-K-2"), at its place in the list; a port opened before stays dead.
        With asTheSameDevice, the very device it was ("virtual-out-K"), as the sequencer gives
        a client made again the number its last one freed. */
    using VirtualMidiService::plugBackIn;

    /** A new output port appears at this position of the list (0: first), named "Virtual Out
        K" unless a name is given (a twin: another's name), with this unit; returns its index,
        K - 1. */
    int plugInOutput (int position, const juce::String& name = {}, const UsbIdentity& usb = {})
    {
        return addOutput (position, name, usb);
    }

    /** The output port at this index takes this name and unit. */
    using VirtualMidiService::describeOutput;

    /** Feeds bytes to the started input ports at this index, cut into pieces of the given
        size (0: one piece), and returns once they have been delivered. */
    void deliverToInput (int inputIndex, const std::vector<juce::uint8>& bytes, size_t pieceSize = 0);

    /** Called on the sending thread before each message is sent. Set it before anything
        is sent. */
    std::function<void()> onSend;

    /** What happened to the ports, in order: "open out 2", "close out 2", "open in 1",
        "start in 1", "stop in 1", "close in 1". */
    juce::StringArray getEvents() const;

private:
    class OutputPort;
    class InputPort;

    struct Input
    {
        juce::MidiDeviceInfo device;
        int number = 0;
        bool failsToOpen = false;
        std::vector<InputPort*> startedPorts;
    };

    juce::Result take (int outputIndex, const juce::uint8* bytes, int size, juce::int64 microseconds) override;
    void logEvent (const juce::String& event);

    mutable std::mutex lock; // guards everything below
    std::map<int, std::vector<SentMessage>> sent; // by output index
    std::map<int, juce::String> whyNotOpened; // by output index
    std::map<int, juce::String> refusals; // by output index
    std::vector<Input> inputs; // by index
    juce::StringArray events;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestMidiService)
};
