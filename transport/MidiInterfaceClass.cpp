/*
 * Puts a drop-down list in front of the MIDI ports that the MidiPorts base lists, opens and
 * closes, and keeps the two in step. A choice in a list arrives in comboBoxChanged, which opens or
 * disconnects the port through the base and then sends a change message. Changes that start at the
 * ports go the other way: followOutputs and closeOutputIfGone let the base act first, then set the
 * list without a notification.
 */
#include "MidiInterfaceClass.h"

MidiInterfaceClass::MidiInterfaceClass (bool withOutputSelector, bool withInputSelector)
    : MidiPorts (withOutputSelector, withInputSelector)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (hasOutputs)
    {
        outputSelector = makeSelector ("Output Selector", "Select an output device:", getOutputNames(), outputLabel);
        outputSelector->setColour (juce::ComboBox::buttonColourId, juce::Colours::white);
    }

    if (hasInputs)
        inputSelector = makeSelector ("Input Selector", "Select an input device:", getInputNames(), inputLabel);
}

juce::ComboBox* MidiInterfaceClass::makeSelector (const juce::String& name, const juce::String& labelText,
                                                  const juce::StringArray& names, juce::Label*& label)
{
    auto* selector = new juce::ComboBox (name);
    addAndMakeVisible (selector, -1);

    label = new juce::Label (juce::String(), labelText);
    // Attaching makes the label a child of the selector's parent, so the selector has to be added
    // first; deleteAllChildren then deletes both.
    label->attachToComponent (selector, false);

    // Id 0 leaves nothing selected, so the selection below counts as a change and does notify.
    listPorts (*selector, names, 0);

    // The notification arrives on the first pass of the message loop and takes the
    // disconnect path, so listeners hear from the transport once after start-up.
    selector->setSelectedId (names.size() + 1, juce::sendNotificationAsync);
    selector->addListener (this);
    return selector;
}

// Ids are one above the index in names, as 0 means no selection to a ComboBox, and
// "(Disconnected)" takes the id after the last port: with two ports, 1 and 2 are ports and 3
// disconnects. That id moves with the number of ports. Nothing here notifies, so refilling the
// list neither opens nor closes a port.
void MidiInterfaceClass::listPorts (juce::ComboBox& selector, const juce::StringArray& names, int selectedId)
{
    selector.clear (juce::dontSendNotification);
    selector.addItem ("(Disconnected)", names.size() + 1);
    selector.addSeparator();

    for (int k = 1; k <= names.size(); ++k)
        selector.addItem (names[k - 1], k);

    if (selectedId != 0)
        selector.setSelectedId (selectedId, juce::dontSendNotification);
}

// While the popup is open the ports are not even read again, so the ids on display keep their
// meaning and a later call still finds the change.
MidiInterfaceClass::PortsFollowed MidiInterfaceClass::followOutputs()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (outputSelector == nullptr || outputSelector->isPopupActive() || !readOutputsAgain())
        return PortsFollowed::unchanged;

    // Before the lookup below, so that a port just reopened is the one selected.
    const auto back = reopenIfBack();
    const auto open = getOutputDevices().indexOf (getOpenOutputDevice());
    listPorts (*outputSelector, getOutputNames(), open >= 0 ? open + 1 : getOutputNames().size() + 1);

    if (!back)
        return PortsFollowed::changed;

    sendChangeMessage();
    return PortsFollowed::pedalBack;
}

MidiInterfaceClass::~MidiInterfaceClass()
{
    JUCE_ASSERT_MESSAGE_THREAD

    deleteAllChildren(); // the selectors and labels: plain owning pointers, deliberately, as the panel's children
}

//==============================================================================
int MidiInterfaceClass::getHeight()
{
    JUCE_ASSERT_MESSAGE_THREAD

    return hasOutputs && hasInputs ? 100 : 50;
}

// Each box is 30 high with 20 above it for its label: 20 to 50, then 70 to 100, which gives
// getHeight its 50 and 100.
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
    // Runs before comboBoxChanged, whose notification waits for the message loop.
    MidiPorts::setOutputDevice (id);
}

void MidiInterfaceClass::setInputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    inputSelector->setSelectedId (id, juce::sendNotificationAsync);
    MidiPorts::setInputDevice (id);
}

bool MidiInterfaceClass::closeOutputIfGone()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!MidiPorts::closeOutputIfGone())
        return false;

    // Without a notification: the port is closed already, and the problem kept stays in view.
    if (outputSelector != nullptr)
        outputSelector->setSelectedId (getOutputNames().size() + 1, juce::dontSendNotification);

    sendChangeMessage();
    return true;
}

void MidiInterfaceClass::comboBoxChanged (juce::ComboBox* box)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (box == outputSelector)
    {
        const auto id = outputSelector->getSelectedId();

        // Ids are read against the present names: with three, 3 opens the last port and 4
        // disconnects.
        if (id <= getOutputNames().size())
        {
            openOutputDevice (id);
            sendChangeMessage();
        }
        else if (id == getOutputNames().size() + 1)
        {
            setOutputDisconnected();
            sendChangeMessage();
        }
    }

    if (box == inputSelector)
    {
        const auto id = inputSelector->getSelectedId();

        if (id <= getInputNames().size())
        {
            openInputDevice (id);
            sendChangeMessage();
        }
        else if (id == getInputNames().size() + 1)
        {
            setInputDisconnected();
            sendChangeMessage();
        }
    }
}
