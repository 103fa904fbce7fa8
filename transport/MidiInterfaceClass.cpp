#include "MidiInterfaceClass.h"

MidiInterfaceClass::MidiInterfaceClass (bool withOutputSelector, bool withInputSelector)
    : midiService (MidiService::instance()),
      hasInputSelector (withInputSelector),
      hasOutputSelector (withOutputSelector)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (hasOutputSelector)
    {
        outputDevices = midiService.getOutputDevices();
        outputDeviceNames = namesOf (outputDevices);
        numOutputDevices = outputDeviceNames.size();
        outputSelector = makeSelector ("Output Selector", "Select an output device:", outputDeviceNames, outputLabel);
        outputSelector->setColour (juce::ComboBox::buttonColourId, juce::Colours::white);
    }

    if (hasInputSelector)
    {
        inputDevices = midiService.getInputDevices();
        inputDeviceNames = namesOf (inputDevices);
        numInputDevices = inputDeviceNames.size();
        inputSelector = makeSelector ("Input Selector", "Select an input device:", inputDeviceNames, inputLabel);
    }
}

juce::ComboBox* MidiInterfaceClass::makeSelector (const juce::String& name, const juce::String& labelText,
                                                  const juce::StringArray& names, juce::Label*& label)
{
    auto* selector = new juce::ComboBox (name);
    addAndMakeVisible (selector, -1);

    label = new juce::Label (juce::String(), labelText);
    label->attachToComponent (selector, false);

    selector->addItem ("(Disconnected)", names.size() + 1);
    selector->addSeparator();

    for (int k = 1; k <= names.size(); ++k)
        selector->addItem (names[k - 1], k);

    // The notification arrives on the first pass of the message loop and takes the
    // disconnect path, so listeners hear from the transport once after start-up.
    selector->setSelectedId (names.size() + 1, juce::sendNotificationAsync);
    selector->addListener (this);
    return selector;
}

juce::StringArray MidiInterfaceClass::namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (const auto& device : devices)
        names.add (device.name);

    return names;
}

MidiInterfaceClass::~MidiInterfaceClass()
{
    JUCE_ASSERT_MESSAGE_THREAD

    deleteAllChildren(); // the selectors and labels: plain owning pointers, deliberately, as the panel's children
    delete midiInput.exchange (nullptr);

    const juce::ScopedLock sl (outputLock);
    delete midiOutput;
    midiOutput = nullptr;
}

//==============================================================================
int MidiInterfaceClass::Tx (const void* data, unsigned long length)
{
    const juce::ScopedLock sl (outputLock);

    if (midiOutput == nullptr)
    {
        txError = "no MIDI output port is open";
        return -1;
    }

    if (length == 0)
        return 0;

    const auto sent = midiOutput->sendMessageNow (juce::MidiMessage (data, (int) length, 0));

    if (sent.failed())
    {
        txError = sent.getErrorMessage();
        return -1;
    }

    return 0;
}

juce::String MidiInterfaceClass::getTxError()
{
    const juce::ScopedLock sl (outputLock);
    return txError;
}

bool MidiInterfaceClass::IsOutputPresent()
{
    const juce::ScopedLock sl (outputLock);
    return midiOutput != nullptr && midiService.isOutputPresent (openOutputDeviceInfo);
}

int MidiInterfaceClass::Rx (void* buffer, unsigned long length)
{
    if (midiInput.load() == nullptr || length == 0)
        return 0;

    auto* out = static_cast<juce::uint8*> (buffer);
    auto readIndex = rxReadIndex.load (std::memory_order_relaxed);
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

void MidiInterfaceClass::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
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
        rxWriteIndex.store (writeIndex, std::memory_order_release);
    }
}

//==============================================================================
bool MidiInterfaceClass::IsConnected()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool outputOpen = midiOutput != nullptr; // written only on this (message) thread
    const bool inputOpen = midiInput.load() != nullptr;

    if (hasOutputSelector && hasInputSelector)
        return outputOpen && inputOpen;

    if (hasOutputSelector)
        return outputOpen;

    if (hasInputSelector)
        return inputOpen;

    return false;
}

int MidiInterfaceClass::getHeight()
{
    JUCE_ASSERT_MESSAGE_THREAD

    return hasOutputSelector && hasInputSelector ? 100 : 50;
}

void MidiInterfaceClass::resized()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (outputSelector != nullptr)
        outputSelector->setBounds (0, 20, outputSelector->getParentWidth(), 30);

    if (inputSelector != nullptr)
        inputSelector->setBounds (0, outputSelector != nullptr ? 70 : 20, inputSelector->getParentWidth(), 30);
}

//==============================================================================
void MidiInterfaceClass::setOutputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    outputSelector->setSelectedId (id, juce::sendNotificationAsync);
    sendChangeMessage();
    openOutputDevice (id);
}

void MidiInterfaceClass::setInputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    inputSelector->setSelectedId (id, juce::sendNotificationAsync);
    sendChangeMessage();
    openInputDevice (id);
}

void MidiInterfaceClass::openOutputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);

    delete midiOutput;
    midiOutput = nullptr;
    outputProblem.clear();

    if (juce::isPositiveAndNotGreaterThan (id, numOutputDevices))
    {
        openOutputDeviceInfo = outputDevices[id - 1];
        juce::String whyNot;
        midiOutput = midiService.openOutput (openOutputDeviceInfo, whyNot).release();

        if (midiOutput == nullptr)
            outputProblem = "The MIDI port " + openOutputDeviceInfo.name.quoted() + " " +
                            (whyNot.isNotEmpty() ? whyNot : juce::String ("could not be opened"));
    }
}

juce::MidiDeviceInfo MidiInterfaceClass::getOpenOutputDevice() const
{
    const juce::ScopedLock sl (outputLock);
    return midiOutput != nullptr ? openOutputDeviceInfo : juce::MidiDeviceInfo();
}

juce::String MidiInterfaceClass::getOutputProblem() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    return outputProblem;
}

void MidiInterfaceClass::openInputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    delete midiInput.exchange (nullptr);

    if (juce::isPositiveAndNotGreaterThan (id, numInputDevices))
    {
        if (auto input = midiService.openInput (inputDevices[id - 1], this))
        {
            input->start();
            midiInput = input.release();
        }
    }
}

void MidiInterfaceClass::setOutputDisconnected()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock sl (outputLock);
    delete midiOutput;
    midiOutput = nullptr;
    outputProblem.clear();
}

void MidiInterfaceClass::setInputDisconnected()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* input = midiInput.exchange (nullptr))
    {
        input->stop();
        delete input;
    }
}

void MidiInterfaceClass::comboBoxChanged (juce::ComboBox* box)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (box == outputSelector)
    {
        const auto id = outputSelector->getSelectedId();

        if (id <= numOutputDevices)
        {
            openOutputDevice (id);
            sendChangeMessage();
        }
        else if (id == numOutputDevices + 1)
        {
            setOutputDisconnected();
            sendChangeMessage();
        }
    }

    if (box == inputSelector)
    {
        const auto id = inputSelector->getSelectedId();

        if (id <= numInputDevices)
        {
            openInputDevice (id);
            sendChangeMessage();
        }
        else if (id == numInputDevices + 1)
        {
            setInputDisconnected();
            sendChangeMessage();
        }
    }
}
