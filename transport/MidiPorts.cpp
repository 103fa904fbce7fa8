/*
 * Keeps at most one output and one input port open, picked by id from device lists, and moves
 * bytes through them. A send holds outputLock for its whole length, so closing or switching the
 * output waits for it. Received bytes take a lock-free path: the input callback writes them into a
 * ring and Rx drains it. A lost output is recovered in a fixed order: closeOutputIfGone remembers
 * the device, readOutputsAgain refreshes the list, and reopenIfBack searches that list for the
 * remembered name.
 */
#include "MidiPorts.h"

#include <limits>

MidiPorts::MidiPorts (bool withOutputs, bool withInputs)
    : hasOutputs (withOutputs),
      hasInputs (withInputs),
      midiService (MidiService::instance())
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (hasOutputs)
    {
        outputDevices = midiService.getOutputDevices();
        outputDeviceNames = namesOf (outputDevices);
    }

    if (hasInputs)
    {
        inputDevices = midiService.getInputDevices();
        inputDeviceNames = namesOf (inputDevices);
    }
}

// Keeps the order and any duplicate names, so one index serves both the device list and the name
// list. reopenIfBack depends on both.
juce::StringArray MidiPorts::namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (const auto& device : devices)
        names.add (device.name);

    return names;
}

MidiPorts::~MidiPorts()
{
    JUCE_ASSERT_MESSAGE_THREAD

    delete midiInput.exchange (nullptr);

    // A send still running on the upload thread finishes before its port is deleted.
    const juce::ScopedLock sl (outputLock);
    delete midiOutput;
    midiOutput = nullptr;
}

//==============================================================================
int MidiPorts::Tx (const void* data, unsigned long length)
{
    const juce::ScopedLock sl (outputLock);

    // Tested before the length, so even an empty message fails when no port is open. Success is 0,
    // not a byte count, and leaves the text of an earlier failure in txError.
    if (midiOutput == nullptr)
    {
        txError = "no MIDI output port is open";
        return -1;
    }

    if (length == 0)
        return 0;

    // The largest message a port takes is checked with the image (largestSysexMessage).
    if (length > (unsigned long) std::numeric_limits<int>::max())
    {
        txError = "a message of " + juce::String ((juce::int64) length) + " bytes is too long to send";
        return -1;
    }

    const auto sent = midiOutput->sendMessageNow (static_cast<const juce::uint8*> (data), (int) length);

    if (sent.failed())
    {
        txError = sent.getErrorMessage();
        return -1;
    }

    return 0;
}

juce::String MidiPorts::getTxError()
{
    const juce::ScopedLock sl (outputLock);
    return txError;
}

bool MidiPorts::IsOutputPresent()
{
    const juce::ScopedLock sl (outputLock);
    return midiOutput != nullptr && midiService.isOutputPresent (openOutputDeviceInfo);
}

// Copies what is waiting, up to length bytes, and returns at once with the count, which may be 0.
// With the read index at 254, the write index at 3 and room for 10, it takes slots 254, 255, 0, 1
// and 2, returns 5 and leaves the read index at 3.
int MidiPorts::Rx (void* buffer, unsigned long length)
{
    if (midiInput.load() == nullptr || length == 0)
        return 0;

    auto* out = static_cast<juce::uint8*> (buffer);
    auto readIndex = rxReadIndex.load (std::memory_order_relaxed);
    // Acquire pairs with the release store in handleIncomingMidiMessage: the bytes stored before
    // this index are visible here.
    const auto writeIndex = rxWriteIndex.load (std::memory_order_acquire);
    unsigned long count = 0;

    while (count < length && readIndex != writeIndex)
    {
        out[count++] = rxBuffer[readIndex].load (std::memory_order_relaxed);
        readIndex = (readIndex + 1) % ringSize;
    }

    rxReadIndex.store (readIndex, std::memory_order_release);
    return (int) count;
}

void MidiPorts::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    auto writeIndex = rxWriteIndex.load (std::memory_order_relaxed);

    // No test for a full ring: a writer that laps the reader overwrites the oldest bytes,
    // and the ring then reads as holding only the newest (count mod 256).
    for (int i = 0; i < size; ++i)
    {
        rxBuffer[writeIndex].store (data[i], std::memory_order_relaxed);
        writeIndex = (writeIndex + 1) % ringSize;
        // Published after each byte rather than once per message, so Rx can return the start of a
        // message whose end is still being written.
        rxWriteIndex.store (writeIndex, std::memory_order_release);
    }
}

//==============================================================================
bool MidiPorts::IsConnected()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool outputOpen = midiOutput != nullptr; // written only on this (message) thread
    const bool inputOpen = midiInput.load() != nullptr;

    // A transport with both directions counts as connected only when both ports are open; one
    // alone is not enough.
    if (hasOutputs && hasInputs)
        return outputOpen && inputOpen;

    if (hasOutputs)
        return outputOpen;

    if (hasInputs)
        return inputOpen;

    return false;
}

int MidiPorts::getHeight()
{
    JUCE_ASSERT_MESSAGE_THREAD

    return 0;
}

// The change message is delivered asynchronously on this same thread, so listeners run after the
// port below has been opened, although it is posted first.
void MidiPorts::setOutputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    sendChangeMessage();
    openOutputDevice (id);
}

void MidiPorts::setInputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    sendChangeMessage();
    openInputDevice (id);
}

void MidiPorts::openOutputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);

    // The old port is closed before the new one is opened, so choosing the same device again does
    // not compete with its own open port.
    delete midiOutput;
    midiOutput = nullptr;
    outputProblem.clear();
    // Any new choice, even of no port, ends the wait for a lost device, so reopenIfBack will not
    // override it.
    goneDevice = {};

    // With two ports listed, id 2 opens index 1, while id 3 fails this test and leaves the output
    // closed with no problem text.
    if (juce::isPositiveAndNotGreaterThan (id, outputDevices.size()))
    {
        openOutputDeviceInfo = outputDevices[id - 1];
        juce::String whyNot;
        midiOutput = midiService.openOutput (openOutputDeviceInfo, whyNot).release();

        if (midiOutput == nullptr)
            outputProblem = "The MIDI port " + openOutputDeviceInfo.name.quoted() + " " +
                            (whyNot.isNotEmpty() ? whyNot : juce::String ("could not be opened"));
    }
}

juce::MidiDeviceInfo MidiPorts::getOpenOutputDevice() const
{
    const juce::ScopedLock sl (outputLock);
    // openOutputDeviceInfo keeps its value after the port is closed, so the pointer decides
    // whether it still counts.
    return midiOutput != nullptr ? openOutputDeviceInfo : juce::MidiDeviceInfo();
}

juce::String MidiPorts::getOutputProblem() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    return outputProblem;
}

void MidiPorts::openInputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    delete midiInput.exchange (nullptr);

    if (juce::isPositiveAndNotGreaterThan (id, inputDevices.size()))
    {
        if (auto input = midiService.openInput (inputDevices[id - 1], this))
        {
            input->start();
            midiInput = input.release();
        }
    }
}

void MidiPorts::setOutputDisconnected()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);
    delete midiOutput;
    midiOutput = nullptr;
    outputProblem.clear();
    goneDevice = {};
}

bool MidiPorts::closeOutputIfGone()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);

    if (midiOutput == nullptr || midiService.isOutputPresent (openOutputDeviceInfo))
        return false;

    // Unlike setOutputDisconnected, this keeps the device in goneDevice, which is what allows
    // reopenIfBack to act later.
    delete midiOutput;
    midiOutput = nullptr;
    goneDevice = openOutputDeviceInfo;
    outputProblem = "The MIDI port " + goneDevice.name.quoted() + " went away: connect it again, or pick another port";
    return true;
}

bool MidiPorts::readOutputsAgain()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto devices = midiService.getOutputDevices();

    // The comparison is by position too, so the same devices in another order count as a change:
    // ids are positions, and a selector showing the old order would pick wrongly.
    if (devices == outputDevices)
        return false;

    outputDevices = std::move (devices);
    outputDeviceNames = namesOf (outputDevices);
    return true;
}

// Matches by name, case-sensitively, because a device plugged in again may carry a new identifier.
// If the lost name stands only at index 2, id 3 is opened; if it stands at 0 and 2, the second
// search, from index 1, finds the other and nothing is opened. The attempt clears goneDevice, so a
// failed one is not repeated.
bool MidiPorts::reopenIfBack()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto at = outputDeviceNames.indexOf (goneDevice.name);

    // None, or two ports of that name: which is the pedal is not known, so none is chosen.
    if (goneDevice.name.isEmpty() || at < 0 || outputDeviceNames.indexOf (goneDevice.name, false, at + 1) >= 0)
        return false;

    openOutputDevice (at + 1);
    return true;
}

void MidiPorts::setInputDisconnected()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* input = midiInput.exchange (nullptr))
    {
        input->stop();
        delete input;
    }
}
