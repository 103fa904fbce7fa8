/*
 * Wraps the virtual MIDI service so that a test can make ports fail, feed inputs and read back
 * what happened. Sending goes through a wrapper that runs the test's hook before passing the bytes
 * on, and messages that are taken end up in a record kept by output index. Feeding an input cuts
 * the bytes into pieces, queues them on each started port and waits while that port's own thread
 * hands them to the callback. One mutex of the service guards the records, the failure settings
 * and the lists of started ports. It is not recursive, so events are logged only where it is not
 * held.
 */
#include "TestMidiService.h"

#include "Patience.h"

#include <deque>

namespace
{
/** The index of a virtual output among all ever made, from its identifier: "virtual-out-3",
    or "virtual-out-3-2" once plugged in again, is index 2. */
int outputIndexOf (const juce::MidiDeviceInfo& device)
{
    // "virtual-out-3-2" is cut to "3-2", then to "3", giving 3 - 1 = 2. Without a second dash the
    // text stays whole, so "virtual-out-3" gives 2 as well.
    return device.identifier.fromFirstOccurrenceOf ("virtual-out-", false, false)
               .upToFirstOccurrenceOf ("-", false, false)
               .getIntValue()
           - 1;
}
} // namespace

//==============================================================================
/** The virtual port, with the test's hook before each send and its opening and closing logged. */
class TestMidiService::OutputPort : public MidiOutputPort
{
public:
    OutputPort (TestMidiService& s, std::unique_ptr<MidiOutputPort> p, int n)
        : service (s),
          port (std::move (p)),
          number (n)
    {
        service.logEvent ("open out " + juce::String (number));
    }

    // The body runs before the members are destroyed, so the closing is logged while the wrapped
    // port still exists.
    ~OutputPort() override { service.logEvent ("close out " + juce::String (number)); }

    juce::Result sendMessageNow (const juce::uint8* bytes, int size) override
    {
        // No lock is taken here, so the hook may itself use the service's members.
        if (service.onSend)
            service.onSend();

        return port->sendMessageNow (bytes, size);
    }

    bool hasGone() override { return port->hasGone(); }

private:
    TestMidiService& service;
    std::unique_ptr<MidiOutputPort> port;
    const int number;
};

//==============================================================================
/** Delivers what it is fed from a thread of its own, assembling a SysEx that arrives in
    pieces into one message, as a MIDI service does. */
class TestMidiService::InputPort : public MidiInputPort, private juce::Thread
{
public:
    InputPort (TestMidiService& s, Input& i, juce::MidiInputCallback* cb)
        : Thread ("Virtual MIDI In " + juce::String (i.number)),
          service (s),
          input (i),
          callback (cb)
    {
    }

    ~InputPort() override
    {
        // The thread must end before the members that run() uses are destroyed. A port destroyed
        // without stop() logs its closing but no "stop in".
        stopDelivering();
        service.logEvent ("close in " + juce::String (input.number));
    }

    void start() override
    {
        if (isThreadRunning())
            return;

        startThread();
        {
            // Listed only after the thread has been started, so that whatever is fed to a listed
            // port has a thread to take it.
            const std::lock_guard<std::mutex> guard (service.lock);
            input.startedPorts.push_back (this);
        }
        service.logEvent ("start in " + juce::String (input.number));
    }

    void stop() override
    {
        if (stopDelivering())
            service.logEvent ("stop in " + juce::String (input.number));
    }

    /** Called with the service's lock held; returns once the pieces have been delivered. */
    void deliver (std::vector<std::vector<juce::uint8>> pieces)
    {
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            queue.insert (queue.end(), pieces.begin(), pieces.end());
            // Reset under the same lock as the insertion: done later, it could wipe out the signal
            // of a thread that had already handled these pieces, and the wait below would run to
            // its time limit.
            delivered.reset();
        }

        notify();
        delivered.wait (patience);
    }

private:
    bool stopDelivering()
    {
        {
            // Leaving the list comes first and waits for a delivery in progress, which holds this
            // lock. The lock is released before the thread is stopped, so a callback that needs it
            // can still finish.
            const std::lock_guard<std::mutex> guard (service.lock);
            auto& ports = input.startedPorts;
            ports.erase (std::remove (ports.begin(), ports.end(), this), ports.end());
        }

        if (!isThreadRunning())
            return false;

        stopThread (2000);
        return true;
    }

    void run() override
    {
        std::vector<juce::uint8> pending;

        while (!threadShouldExit())
        {
            // Swapped out so that the callbacks run without queueLock held.
            std::deque<std::vector<juce::uint8>> pieces;
            {
                const std::lock_guard<std::mutex> guard (queueLock);
                pieces.swap (queue);
            }

            for (const auto& piece : pieces)
                handlePiece (piece, pending);

            // A pass that found nothing must not signal: pieces queued just after its swap would
            // then count as delivered.
            if (!pieces.empty())
                delivered.signal();

            wait (50);
        }
    }

    void handlePiece (const std::vector<juce::uint8>& piece, std::vector<juce::uint8>& pending)
    {
        if (piece.empty())
            return;

        // Outside a SysEx a piece has to be a complete message, since it is passed on as one.
        if (pending.empty() && piece.front() != 0xf0)
        {
            callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage (piece.data(), (int) piece.size(), 0));
            return;
        }

        // F0 01 02 F7 in pieces of two: F0 01 is reported as partial, then 02 F7 joins it because
        // pending is not empty, and all four bytes go out as one message. A partial report carries
        // everything gathered so far, not just the new piece.
        pending.insert (pending.end(), piece.begin(), piece.end());

        if (pending.back() == 0xf7)
        {
            callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage (pending.data(), (int) pending.size(), 0));
            pending.clear();
        }
        else
        {
            callback->handlePartialSysexMessage (nullptr, pending.data(), (int) pending.size(), 0);
        }
    }

    TestMidiService& service;
    Input& input;
    juce::MidiInputCallback* callback;

    // Separate from the service's lock, which the feeding thread holds throughout deliver() while
    // the port's thread empties the queue.
    std::mutex queueLock;
    std::deque<std::vector<juce::uint8>> queue;
    juce::WaitableEvent delivered { true };
};

//==============================================================================
TestMidiService::TestMidiService (int numOutputs, int numInputs, juce::File capture, juce::File unplug)
    : VirtualMidiService (numOutputs, numInputs, std::move (capture), std::move (unplug))
{
    const auto devices = VirtualMidiService::getInputDevices();

    // Filled only here: open ports keep references to these elements, which growing the vector
    // later could invalidate.
    for (int k = 1; k <= devices.size(); ++k)
        inputs.push_back ({ devices[k - 1], k, false, {} });
}

TestMidiService::~TestMidiService() = default;

std::unique_ptr<MidiOutputPort> TestMidiService::openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot)
{
    auto port = VirtualMidiService::openOutput (device, whyNot);

    if (port == nullptr)
        return nullptr;

    const auto index = outputIndexOf (device);
    {
        const std::lock_guard<std::mutex> guard (lock);

        // Checked after the underlying port has opened; that port is dropped again, and neither an
        // opening nor a closing is logged.
        if (const auto failure = whyNotOpened.find (index); failure != whyNotOpened.end())
        {
            whyNot = failure->second;
            return nullptr;
        }
    }

    // Made outside the lock, because the constructor logs the opening.
    return std::make_unique<OutputPort> (*this, std::move (port), index + 1);
}

std::unique_ptr<MidiInputPort> TestMidiService::openInput (const juce::MidiDeviceInfo& device,
                                                           juce::MidiInputCallback* callback)
{
    Input* found = nullptr;

    for (auto& input : inputs)
        if (input.device == device)
            found = &input;

    if (found == nullptr || callback == nullptr)
        return nullptr;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (found->failsToOpen)
            return nullptr;
    }

    logEvent ("open in " + juce::String (found->number));
    return std::make_unique<InputPort> (*this, *found, callback);
}

juce::Result TestMidiService::take (int outputIndex, const juce::uint8* bytes, int size, juce::int64 microseconds)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (const auto refusal = refusals.find (outputIndex); refusal != refusals.end() && refusal->second.isNotEmpty())
        return juce::Result::fail (refusal->second);

    // The bytes are copied; the last field keeps only the address they came from, which may no
    // longer be valid when a test compares it.
    sent[outputIndex].push_back ({ microseconds, { bytes, bytes + size }, bytes });
    return juce::Result::ok();
}

std::vector<TestMidiService::SentMessage> TestMidiService::sentTo (int outputIndex) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = sent.find (outputIndex);
    return found != sent.end() ? found->second : std::vector<SentMessage>();
}

void TestMidiService::failToOpenOutput (int outputIndex, const juce::String& whyNot)
{
    const std::lock_guard<std::mutex> guard (lock);
    whyNotOpened[outputIndex] = whyNot;
}

void TestMidiService::refuseSends (int outputIndex, const juce::String& why)
{
    const std::lock_guard<std::mutex> guard (lock);
    refusals[outputIndex] = why;
}

void TestMidiService::failToOpenInput (int inputIndex)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Read only when a port is opened, so ports already open carry on. An index out of range
    // throws.
    inputs.at ((size_t) inputIndex).failsToOpen = true;
}

void TestMidiService::deliverToInput (int inputIndex, const std::vector<juce::uint8>& bytes, size_t pieceSize)
{
    std::vector<std::vector<juce::uint8>> pieces;

    // Five bytes in pieces of two give 0-2, 2-4 and 4-5, the last one cut short by the minimum.
    for (size_t start = 0; start < bytes.size(); start += pieceSize == 0 ? bytes.size() : pieceSize)
    {
        const auto end = pieceSize == 0 ? bytes.size() : std::min (bytes.size(), start + pieceSize);
        pieces.emplace_back (bytes.begin() + (std::ptrdiff_t) start, bytes.begin() + (std::ptrdiff_t) end);
    }

    // Held while delivering, so that no port can stop and go away meanwhile.
    const std::lock_guard<std::mutex> guard (lock);

    // Ports are served one after another with the lock held, so a callback must not call members
    // that take it, such as getEvents().
    for (auto* port : inputs.at ((size_t) inputIndex).startedPorts)
        port->deliver (pieces);
}

juce::StringArray TestMidiService::getEvents() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return events;
}

void TestMidiService::logEvent (const juce::String& event)
{
    const std::lock_guard<std::mutex> guard (lock);
    events.add (event);
}
