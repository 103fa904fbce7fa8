#include "MidiPorts.h"

#include <limits>

namespace
{
juce::StringArray namesOfDevices (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (const auto& device : devices)
        names.add (device.name);

    return names;
}
} // namespace

MidiPorts::MidiPorts (bool withOutputs, bool withInputs)
    : hasOutputs (withOutputs),
      hasInputs (withInputs),
      midiService (MidiService::instance())
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (hasOutputs)
    {
        outputPorts = midiService.listOutputs();
        outputDeviceNames = namesOf (outputPorts);
    }

    if (hasInputs)
    {
        inputDevices = midiService.getInputDevices();
        inputDeviceNames = namesOfDevices (inputDevices);
    }
}

MidiPorts::~MidiPorts()
{
    JUCE_ASSERT_MESSAGE_THREAD

    delete midiInput.exchange (nullptr);

    const juce::ScopedLock sl (outputLock);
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
    // Asked of the open port alone: listing every port of the system before each message
    // would cost each message a listing (on Linux a sequencer client made and announced).
    const juce::ScopedLock sl (outputLock);
    return midiOutput != nullptr && !midiOutput->hasGone();
}

bool MidiPorts::HoldOutput()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);
    outputHeld = midiOutput != nullptr;
    return outputHeld;
}

void MidiPorts::ReleaseOutput()
{
    const juce::ScopedLock sl (outputLock);
    outputHeld = false;
}

bool MidiPorts::isOutputHeld() const
{
    const juce::ScopedLock sl (outputLock);
    return outputHeld;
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

bool MidiPorts::isListed (int id) const
{
    return id >= 1 && id <= outputPorts.size();
}

bool MidiPorts::mayChangeOutputTo (int id) const
{
    // An upload sends to the port it started with until it has ended. Only the very port it
    // holds may be chosen meanwhile (a selector's late notification of the choice that
    // opened it), and that changes nothing.
    return !outputHeld || (midiOutput != nullptr && isListed (id) &&
                           outputPorts[id - 1] == openOutputPort);
}

void MidiPorts::closeOutput()
{
    midiOutput = nullptr;
    openOutputPort = {};
}

bool MidiPorts::openOutputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);

    if (!mayChangeOutputTo (id))
        return false;

    // The port of that very listing is open already: closing and opening it again would only
    // cost the device an open and a close.
    if (midiOutput != nullptr && isListed (id) &&
        outputPorts[id - 1] == openOutputPort)
        return true;

    closeOutput();
    outputProblem.clear();
    gonePort = {};
    listedWhenGone.clear();

    if (isListed (id))
    {
        const auto& port = outputPorts.getReference (id - 1);
        juce::String whyNot;
        midiOutput = midiService.openPort (port, whyNot);

        if (midiOutput != nullptr)
            openOutputPort = port;
        else
            outputProblem = "The MIDI port " + describePort (port) + " " +
                            (whyNot.isNotEmpty() ? whyNot : juce::String ("could not be opened"));
    }

    return true;
}

bool MidiPorts::openListedPort (const ListedPort& port)
{
    JUCE_ASSERT_MESSAGE_THREAD

    readOutputsAgain();
    const auto id = idOf (port);

    if (id == 0)
    {
        if (!setOutputDisconnected())
            return false;

        outputProblem = "The MIDI port " + describePort (port) + " " + MidiService::notConnected;
        return false;
    }

    return openOutputDevice (id) && midiOutput != nullptr;
}

ListedPort MidiPorts::getOpenOutputPort() const
{
    const juce::ScopedLock sl (outputLock);
    return midiOutput != nullptr ? openOutputPort : ListedPort();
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

    if (id >= 1 && id <= inputDevices.size())
    {
        if (auto input = midiService.openInput (inputDevices[id - 1], this))
        {
            input->start();
            midiInput = input.release();
        }
    }
}

bool MidiPorts::setOutputDisconnected()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);

    if (outputHeld)
        return false;

    closeOutput();
    outputProblem.clear();
    gonePort = {};
    listedWhenGone.clear();
    return true;
}

bool MidiPorts::closeOutputIfGone()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);

    if (midiOutput == nullptr || midiService.isPortPresent (openOutputPort))
        return false;

    gonePort = openOutputPort;
    // The list last read may still hold the port itself: the pedal that comes back as that
    // very device (the sequencer gives a new client the number its last one freed) is not a
    // port that was there beside it.
    listedWhenGone = outputPorts;
    listedWhenGone.removeAllInstancesOf (openOutputPort);
    closeOutput();
    outputProblem = "The MIDI port " + describePort (gonePort) + " went away: connect it again, or pick another port";
    return true;
}

bool MidiPorts::readOutputsAgain()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto ports = midiService.listOutputs();

    if (ports == outputPorts)
        return false;

    outputPorts = std::move (ports);
    outputDeviceNames = namesOf (outputPorts);
    return true;
}

bool MidiPorts::reopenIfBack()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (gonePort.device.name.isEmpty() || isOutputHeld())
        return false;

    // That very unit, where the system knows which it is; else a port of its name that was not
    // listed beside it when it went (the list last read). A twin that was there all along is
    // never the pedal back; without a USB identity, one plugged in while the list was not
    // followed (during an upload) cannot be told from the pedal.
    const auto isThePedal = [this] (const ListedPort& port)
    {
        if (port.device.name != gonePort.device.name)
            return false;

        return gonePort.usb.isKnown() ? port.usb.isSameUnit (gonePort.usb) : !listedWhenGone.contains (port);
    };

    int back = 0;

    for (int id = 1; id <= outputPorts.size(); ++id)
    {
        if (!isThePedal (outputPorts.getReference (id - 1)))
            continue;

        // Two that could be it: which is the pedal is not known, so none is chosen.
        if (back != 0)
            return false;

        back = id;
    }

    if (back == 0)
        return false;

    openOutputDevice (back);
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
