#pragma once

#include "MidiService.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

/** Recording virtual MIDI ports in place of the operating system's MIDI service, for
    machines without MIDI. Output ports are named "Virtual Out 1" … "Virtual Out N", input
    ports "Virtual In 1" …. Every output port records each message it is sent, with a
    steady-clock timestamp in microseconds: in memory, and, given a capture folder, as one
    flushed line per message in out-K.tsv (K = the port's 1-based position):
    <microseconds> TAB <length> TAB <bytes as uppercase hex, space-separated>.

    Each port has an identifier of its own ("virtual-out-K", "virtual-in-K") that no other
    port ever gets. Tests can make a port fail to open or refuse what it is sent, unplug an
    output (it leaves the list and every later send fails), plug a new output in at any
    place in the list, and feed an input, whose port delivers complete messages from a
    thread of its own. From
    outside the process, BRELLOMAT_VIRTUAL_UNPLUG names a file: the output ports whose
    numbers it lists are unplugged from the moment the service next looks at the file (each
    time it lists, opens or sends). All members are safe to call from any thread.
*/
class VirtualMidiService : public MidiService
{
public:
    struct SentMessage
    {
        juce::int64 microseconds;
        std::vector<juce::uint8> bytes;
    };

    VirtualMidiService (int numOutputs, int numInputs, juce::File captureFolder = {}, juce::File unplugFile = {});
    ~VirtualMidiService() override;

    /** The service that BRELLOMAT_VIRTUAL_MIDI=N[,M], BRELLOMAT_CAPTURE_DIR and
        BRELLOMAT_VIRTUAL_UNPLUG ask for, or
        null when the variable is not set. A malformed value is reported on stderr and gives
        a service without ports, so that no real port is touched by mistake. */
    static std::unique_ptr<VirtualMidiService> fromEnvironment();

    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device,
                                              juce::MidiInputCallback* callback) override;

    /** The members below name an output by its index among all outputs ever made: port
        "Virtual Out K" (K = index + 1) keeps it wherever it stands in the list. */

    /** Every message that the output port at this index has recorded, in order. */
    std::vector<SentMessage> sentTo (int outputIndex) const;

    /** Opening the port at this index fails from now on, for this reason. */
    void failToOpenOutput (int outputIndex, const juce::String& whyNot = "could not be opened");

    /** Every message sent to the port at this index fails from now on, for this reason, and
        is not recorded. */
    void refuseSends (int outputIndex, const juce::String& why);
    void failToOpenInput (int inputIndex);

    /** The output port at this index vanishes: it leaves the list, messages sent through a
        port that is still open fail ("No such device") and are not recorded, and it cannot
        be opened again. */
    void unplugOutput (int outputIndex);

    /** A new output port "Virtual Out K" appears at this position of the list (0: first);
        returns its index, K - 1. */
    int plugInOutput (int position);

    /** Feeds bytes to the started input ports at this index, cut into pieces of the given
        size (0: one piece), and returns once they have been delivered. */
    void deliverToInput (int inputIndex, const std::vector<juce::uint8>& bytes, size_t pieceSize = 0);

    /** Called on the sending thread before each message is recorded. Set it before anything
        is sent. For tests. */
    std::function<void()> onSend;

    /** What happened to the ports, in order: "open out 2", "close out 2", "open in 1",
        "start in 1", "stop in 1", "close in 1". */
    juce::StringArray getEvents() const;

    static juce::int64 nowMicroseconds();

private:
    class OutputPort;
    class InputPort;
    struct Output;
    struct Input;

    void logEvent (const juce::String& event);
    Output& makeOutput();
    Output& outputAt (int outputIndex) const;
    void readUnplugFile();

    std::vector<std::unique_ptr<Input>> inputs;
    juce::File captureFolder;
    juce::File unplugFile;

    mutable std::mutex lock; // guards the outputs and their order, events, the inputs' lists of open ports
    std::vector<std::unique_ptr<Output>> outputs; // by index
    std::vector<Output*> listOrder; // as listed, unplugged ones included
    juce::StringArray events;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiService)
};
