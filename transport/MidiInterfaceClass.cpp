/*
 * Puts combo boxes over the ports of MidiPorts and keeps the output box in step with the port that
 * is open. A pick reaches comboBoxChanged as a notification, which opens or closes the port and
 * then tells the change listeners. When the output list or port changes from code, the box is
 * refilled or moved silently, so that update does not return as a pick. Ids follow the list last
 * read: 1 to N for ports, N + 1 for none.
 */
#include "MidiInterfaceClass.h"

#include <algorithm>

MidiInterfaceClass::MidiInterfaceClass (bool withOutputSelector, bool withInputSelector)
    : MidiPorts (withOutputSelector, withInputSelector)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (hasOutputs)
    {
        outputSelector = makeSelector ("Output Selector", "Select an output device:", selectorEntries (getOutputPorts()), outputLabel);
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
    // Placed above the selector, in the 20 pixels resized leaves free. The label joins the
    // selector's parent, so deleteAllChildren frees it too.
    label->attachToComponent (selector, false);

    listPorts (*selector, names, 0);

    // The notification arrives on the first pass of the message loop and takes the
    // disconnect path, so listeners hear from the transport once after start-up.
    selector->setSelectedId (names.size() + 1, juce::sendNotificationAsync);
    // Added after the id is set, yet in time to hear it, since that notification is delivered
    // later.
    selector->addListener (this);
    return selector;
}

juce::StringArray MidiInterfaceClass::selectorEntries (const PortList& ports)
{
    // Twins (one model, one port name) are told apart by their units.
    juce::StringArray entries;

    // One entry per port, in list order: the position in the selector becomes the device id.
    for (const auto& port : ports)
    {
        const auto unit = port.usb.shortText();
        // The count includes the port itself, so a twin means more than one. A twin whose unit has
        // no text keeps its bare name.
        const auto twinned = std::count_if (ports.begin(), ports.end(), [&] (const ListedPort& other)
                                            { return other.device.name == port.device.name; }) > 1;
        entries.add (twinned && unit.isNotEmpty() ? port.device.name + " (" + unit + ")" : port.device.name);
    }

    return entries;
}

// With three names the ports get ids 1 to 3 and "(Disconnected)", though shown first, gets 4. A
// selectedId of 0 leaves nothing chosen.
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

MidiInterfaceClass::PortsFollowed MidiInterfaceClass::followOutputs()
{
    // The popup is tested before the list is read, so a change skipped now is still found by the
    // next call.
    JUCE_ASSERT_MESSAGE_THREAD

    if (outputSelector == nullptr || outputSelector->isPopupActive() || !readOutputsAgain())
        return PortsFollowed::unchanged;

    // Reopening comes first, so that the refilled list already shows the port as chosen.
    const auto back = reopenIfBack();
    showOpenOutput();

    if (!back)
        return PortsFollowed::changed;

    // Also reached when the reopening was tried and failed; getOutputProblem then says why.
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

void MidiInterfaceClass::resized()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (outputSelector != nullptr)
        outputSelector->setBounds (0, 20, outputSelector->getParentWidth(), 30);

    // Each row is 20 for the label and 30 for the box, so the second box starts at 70 and ends at
    // 100, as getHeight reports.
    if (inputSelector != nullptr)
        inputSelector->setBounds (0, outputSelector != nullptr ? 70 : 20, inputSelector->getParentWidth(), 30);
}

//==============================================================================
void MidiInterfaceClass::setOutputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    outputSelector->setSelectedId (id, juce::sendNotificationAsync);
    // Opens the port at once. The selector's later notification finds it open and leaves it; if an
    // upload refused the change, that notification puts the selector back.
    MidiPorts::setOutputDevice (id);
}

void MidiInterfaceClass::setInputDevice (int id)
{
    JUCE_ASSERT_MESSAGE_THREAD

    inputSelector->setSelectedId (id, juce::sendNotificationAsync);
    MidiPorts::setInputDevice (id);
}

void MidiInterfaceClass::showOpenOutput()
{
    // Looked up by device and unit, as the id may have moved: port 2 becomes 1 when the one before
    // it leaves.
    const auto open = idOf (getOpenOutputPort());
    listPorts (*outputSelector, selectorEntries (getOutputPorts()), open != 0 ? open : getOutputNames().size() + 1);
}

bool MidiInterfaceClass::openListedPort (const ListedPort& port)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto opened = MidiPorts::openListedPort (port);

    // Needed after a failure too, since the list was read again and the old port may be closed.
    if (outputSelector != nullptr)
        showOpenOutput();

    sendChangeMessage();
    return opened;
}

// Hides the MidiPorts method, which is not virtual: a call through a MidiPorts reference leaves
// the selector as it was.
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

        // True means not refused, rather than opened: a port that fails to open stays selected,
        // with the reason in getOutputProblem.
        const auto changed = id <= getOutputNames().size() ? openOutputDevice (id)
                           : id == getOutputNames().size() + 1 ? setOutputDisconnected()
                                                               : true;

        // Refused while an upload holds its port: the selector shows that port again.
        if (!changed)
            showOpenOutput();
        else if (id <= getOutputNames().size() + 1)
            sendChangeMessage();
    }

    if (box == inputSelector)
    {
        const auto id = inputSelector->getSelectedId();

        if (id <= getInputNames().size())
        {
            // Closes the previous input first and reports no failure, so listeners are told either
            // way.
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
