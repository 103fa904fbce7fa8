#pragma once

#include "MidiService.h"

#include <chrono>
#include <mutex>
#include <vector>

/** Recording virtual MIDI ports in place of the operating system's MIDI service, for
    machines without MIDI. Output ports are named "Virtual Out 1" … "Virtual Out N", input
    ports "Virtual In 1" …. Every output port records each message it is sent, with a
    steady-clock timestamp in microseconds: in memory, and, given a capture folder, as one
    flushed line per message in out-K.tsv (K = the port's 1-based position):
    <microseconds> TAB <length> TAB <bytes as uppercase hex, space-separated>.

    Tests can make a port fail to open, unplug an output (every later message is dropped)
    and feed an input, whose port delivers complete messages from a thread of its own.
    All members are safe to call from any thread.
*/
class VirtualMidiService : public MidiService
{
public:
    struct SentMessage
    {
        juce::int64 microseconds;
        std::vector<juce::uint8> bytes;
    };

    VirtualMidiService (int numOutputs, int numInputs, juce::File captureFolder = {});
    ~VirtualMidiService() override;

    /** The service that BRELLOMAT_VIRTUAL_MIDI=N[,M] and BRELLOMAT_CAPTURE_DIR ask for, or
        null when the variable is not set. A malformed value is reported on stderr and gives
        a service without ports, so that no real port is touched by mistake. */
    static std::unique_ptr<VirtualMidiService> fromEnvironment();

    juce::StringArray getOutputNames() override;
    juce::StringArray getInputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;
    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback* callback) override;

    /** Every message that the output port at this index has recorded, in order. */
    std::vector<SentMessage> sentTo (int outputIndex) const;

    /** Opening the port at this index fails from now on. */
    void failToOpenOutput (int outputIndex);
    void failToOpenInput (int inputIndex);

    /** The output port at this index vanishes: messages sent through a port that is still
        open are dropped, and it cannot be opened again. */
    void unplugOutput (int outputIndex);

    /** Feeds bytes to the started input ports at this index, cut into pieces of the given
        size (0: one piece), and returns once they have been delivered. */
    void deliverToInput (int inputIndex, const std::vector<juce::uint8>& bytes, size_t pieceSize = 0);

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

    std::vector<std::unique_ptr<Output>> outputs;
    std::vector<std::unique_ptr<Input>> inputs;
    juce::File captureFolder;

    mutable std::mutex lock; // guards events and the inputs' lists of open ports
    juce::StringArray events;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiService)
};
