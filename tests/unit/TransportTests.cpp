/*
 * Drives a MidiInterfaceClass against simulated ports and checks what its device selectors show,
 * which ports it opens and closes, and which bytes it sends or hands back. The tests make a
 * VirtualPorts first and the transport second, so the simulated service outlives the transport and
 * its event log can still be read. A choice in a selector is delivered through the message loop,
 * so the loop is pumped before the results are checked. Sent messages are read back from the
 * service with sentTo; incoming ones are delivered to a simulated input and read with Rx. The
 * three test suites cover choosing ports, sending and receiving.
 */
#include "support/Bytes.h"
#include "support/Listeners.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "support/VirtualPorts.h"
#include "transport/MidiInterfaceClass.h"

#include <gtest/gtest.h>

namespace
{
// Looks only at direct children and stops at the first one of that name. If that child is of
// another type the cast gives null, and the search does not go on to a later child.
template <typename Type>
Type* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<Type*> (child);

    return nullptr;
}

// JUCE puts an attached label beside its owner, under the same parent, not inside it. The search
// therefore goes through the parent's children and recognises the label by the component it is
// attached to, not by its text.
juce::Label* labelAttachedTo (juce::Component& parent, juce::Component& owner)
{
    for (auto* child : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child);
            label != nullptr && label->getAttachedComponent() == &owner)
            return label;

    return nullptr;
}

// One row of a selector's menu. The equality operator lets whole lists be compared in a single
// expectation, so a wrong order, a missing row or a wrong id all fail it.
struct SelectorItem
{
    juce::String text;
    int id;
    bool operator== (const SelectorItem& other) const { return text == other.text && id == other.id; }
};

// Reads the box's menu itself, because the item calls of a ComboBox pass over separators, and the
// line under "(Disconnected)" is part of what the tests check.
std::vector<SelectorItem> itemsOf (juce::ComboBox& box)
{
    std::vector<SelectorItem> items;

    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.isSeparator ? juce::String ("---") : item.text, item.itemID });
    }

    return items;
}

/** A transport with its selectors laid out, listened to, and its start-up notification delivered. */
struct Transport
{
    Transport (bool output, bool input)
        : midi (output, input)
    {
        midi.setSize (400, midi.getHeight());
        pumpMessages();
        // The start-up notification has already caused one broadcast. Clearing the count here lets
        // a test expect 1 after its first pick instead of 2.
        changes.calls = 0;
    }

    // Dereferences the result of the search, so ask only for a selector that the constructor was
    // told to make.
    juce::ComboBox& outputSelector() { return *childNamed<juce::ComboBox> (midi, "Output Selector"); }
    juce::ComboBox& inputSelector() { return *childNamed<juce::ComboBox> (midi, "Input Selector"); }

    // Chooses as a user would: the box posts its notification, and pumping delivers it to the
    // transport before this returns. Picking the id already selected posts nothing, so no
    // broadcast follows.
    void pick (juce::ComboBox& selector, int id)
    {
        selector.setSelectedId (id, juce::sendNotificationAsync);
        pumpMessages();
    }

    // Must stay above the log, which is initialised from it. Members are destroyed in reverse
    // order, so the log goes while the transport it listens to still exists.
    MidiInterfaceClass midi;
    ChangeLog changes { midi };
};
} // namespace

// Ports take the ids 1 to N in the order listed, and "(Disconnected)" takes N + 1 although it
// stands first. With three ports it is 4; with none it is 1, and the separator is still there.
TEST (TransportSelector, ListsPortsUnderDisconnected)
{
    struct Case
    {
        int ports;
        std::vector<SelectorItem> items;
    };

    const Case cases[] = {
        { 0, { { "(Disconnected)", 1 }, { "---", 0 } } },
        { 3,
          { { "(Disconnected)", 4 },
            { "---", 0 },
            { "Virtual Out 1", 1 },
            { "Virtual Out 2", 2 },
            { "Virtual Out 3", 3 } } },
    };

    for (const auto& c : cases)
    {
        VirtualPorts ports (c.ports);
        Transport transport (true, false);
        auto& selector = transport.outputSelector();

        EXPECT_EQ (itemsOf (selector), c.items) << c.ports << " ports";
        EXPECT_EQ (selector.getSelectedId(), c.ports + 1);
        EXPECT_EQ (selector.getText(), "(Disconnected)");
        EXPECT_FALSE (transport.midi.IsConnected());
    }
}

// Uses the bare class, because the Transport helper would already have delivered this notification
// and cleared the count. The broadcast comes although "(Disconnected)" is selected and no port was
// touched.
TEST (TransportSelector, StartUpNotificationBroadcastsOnce)
{
    VirtualPorts ports (2);
    MidiInterfaceClass midi (true, false);
    ChangeLog changes (midi);

    pumpMessages();
    EXPECT_EQ (changes.calls, 1);
    EXPECT_FALSE (midi.IsConnected());
    EXPECT_TRUE (ports.service.getEvents().isEmpty());
}

// Going from one port to another closes the old one before the new one is opened, and the two
// steps together make a single broadcast. With three ports, id 4 closes without opening anything.
TEST (TransportSelector, PickingPortAndDisconnectedBroadcastsOnceEach)
{
    VirtualPorts ports (3);
    Transport transport (true, false);
    auto& selector = transport.outputSelector();

    transport.pick (selector, 2);
    EXPECT_EQ (transport.changes.calls, 1);
    EXPECT_TRUE (transport.midi.IsConnected());
    EXPECT_EQ (ports.service.getEvents(), juce::StringArray { "open out 2" });

    transport.pick (selector, 3);
    EXPECT_EQ (transport.changes.calls, 2);
    EXPECT_EQ (ports.service.getEvents(), (juce::StringArray { "open out 2", "close out 2", "open out 3" }));

    transport.pick (selector, 4); // "(Disconnected)"
    EXPECT_EQ (transport.changes.calls, 3);
    EXPECT_FALSE (transport.midi.IsConnected());
    EXPECT_EQ (ports.service.getEvents().joinIntoString (","), "open out 2,close out 2,open out 3,close out 3");

    transport.pick (selector, 4); // already selected: no change reported by the box
    EXPECT_EQ (transport.changes.calls, 3);
}

TEST (TransportSelector, PortThatFailsToOpenLeavesOutputClosed)
{
    VirtualPorts ports (3);
    // The service counts ports from 0 while the selector's ids start at 1, so this makes id 2
    // fail.
    ports.service.failToOpenOutput (1);
    Transport transport (true, false);

    transport.pick (transport.outputSelector(), 1);
    EXPECT_TRUE (transport.midi.IsConnected());

    transport.pick (transport.outputSelector(), 2);
    // The failed choice is broadcast like a successful one, so listeners learn that the output is
    // now closed. The old port was closed before the attempt and is not opened again, and the
    // failed opening leaves no event.
    EXPECT_EQ (transport.changes.calls, 2);
    EXPECT_FALSE (transport.midi.IsConnected());
    EXPECT_EQ (ports.service.getEvents().joinIntoString (","), "open out 1,close out 1");
}

TEST (TransportSelector, OpensTheListedDeviceOrNothingAfterTheDevicesChanged)
{
    // Devices plugged in or out between the listing and the choice must not move the
    // firmware to another device: an id opens the device listed under it, or nothing.
    struct Case
    {
        const char* change;
        std::function<void (TestMidiService&)> apply;
        int id;
        int openedPort; // "Virtual Out K", or 0 for none
        // Counts the unplugged devices too. A device keeps its number when it goes and a new one
        // takes the next, so three ports with one unplugged and one plugged in make 4. The sends
        // are looked up by that number less one, not by the place in the current list.
        int outputsAfterwards;
    };

    const Case cases[] = {
        { "nothing", [] (TestMidiService&) {}, 2, 2, 3 },
        { "a device plugged in first", [] (TestMidiService& s) { s.plugInOutput (0); }, 2, 2, 4 },
        { "a device earlier in the list unplugged", [] (TestMidiService& s) { s.unplugOutput (0); }, 3, 3, 3 },
        { "the chosen device unplugged, another in its place",
          [] (TestMidiService& s)
          {
              // The new device, number 4, now stands where "Virtual Out 2" was listed. Id 2 still
              // means the device that went, so nothing may be opened, and the newcomer must
              // receive nothing.
              s.unplugOutput (1);
              s.plugInOutput (1);
          },
          2, 0, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        VirtualPorts ports (3);
        Transport transport (true, false);
        c.apply (ports.service);

        transport.midi.setOutputDevice (c.id); // as --outputid does
        pumpMessages();
        EXPECT_EQ (transport.midi.IsConnected(), c.openedPort != 0);

        const Bytes note { 0x90, 0x40, 0x7f };
        transport.midi.Tx (note.data(), note.size());

        // An opening of a wrong port fails the comparison. Where openedPort is 0 the expected text
        // is "open out 0", which no port can produce, so there any opening fails.
        for (const auto& event : ports.service.getEvents())
        {
            if (event.startsWith ("open out"))
            {
                EXPECT_EQ (event, "open out " + juce::String (c.openedPort));
            }
        }

        for (int index = 0; index < c.outputsAfterwards; ++index)
            EXPECT_EQ (ports.service.sentTo (index).size(), index + 1 == c.openedPort ? 1u : 0u)
                << "Virtual Out " << index + 1;
    }
}

TEST (TransportSelector, FollowsThePortsAndKeepsTheChosenOneByItsDevice)
{
    // Ports that come and go are listed as the system lists them now, "(Disconnected)" first
    // with the new N + 1; the open port stays open and chosen, wherever it now stands, and a
    // send still reaches it; nothing else is opened.
    struct Case
    {
        const char* change;
        std::function<void (TestMidiService&)> apply;
        std::vector<SelectorItem> items;
        juce::String chosen;
    };

    const Case cases[] = {
        { "nothing", [] (TestMidiService&) {},
          { { "(Disconnected)", 4 }, { "---", 0 }, { "Virtual Out 1", 1 }, { "Virtual Out 2", 2 }, { "Virtual Out 3", 3 } },
          "Virtual Out 2" },
        { "a port plugged in first", [] (TestMidiService& s) { s.plugInOutput (0); },
          { { "(Disconnected)", 5 }, { "---", 0 }, { "Virtual Out 4", 1 }, { "Virtual Out 1", 2 }, { "Virtual Out 2", 3 },
            { "Virtual Out 3", 4 } },
          "Virtual Out 2" },
        { "the port before it unplugged", [] (TestMidiService& s) { s.unplugOutput (0); },
          { { "(Disconnected)", 3 }, { "---", 0 }, { "Virtual Out 2", 1 }, { "Virtual Out 3", 2 } }, "Virtual Out 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        VirtualPorts ports (3);
        Transport transport (true, false);
        transport.pick (transport.outputSelector(), 2);
        // Taken after the pick, so it already holds the opening of port 2. Comparing with it after
        // the loop has been pumped also catches a late selector notification that would close or
        // reopen the port.
        const auto eventsBefore = ports.service.getEvents();

        c.apply (ports.service);
        const auto followed = transport.midi.followOutputs();
        pumpMessages();

        // The unchanged list has five rows: "(Disconnected)", the separator and three ports. A
        // port more gives six and a port fewer gives four, so a row count other than 5 stands for
        // a list that changed.
        EXPECT_EQ (followed == MidiInterfaceClass::PortsFollowed::changed, c.items.size() != 5u);
        EXPECT_EQ (itemsOf (transport.outputSelector()), c.items);
        EXPECT_EQ (transport.outputSelector().getText(), c.chosen);
        EXPECT_EQ (ports.service.getEvents(), eventsBefore); // nothing opened or closed

        const Bytes note { 0x90, 0x40, 0x7f };
        EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), 0);
        // Index 1 is "Virtual Out 2" in all three cases, even where it has moved to id 3 or id 1.
        EXPECT_EQ (ports.service.sentTo (1).size(), 1u);
    }
}

TEST (TransportSelector, APedalBackUnderItsNameIsChosenAgain)
{
    // The open port goes (found by the panel's look) and a port of its name comes back, a new
    // device: it is opened and chosen, and said as a choice; a send reaches the new device.
    // Once another port was chosen, or with no port of that name, nothing is chosen.
    struct Case
    {
        const char* change;
        std::function<void (Transport&, TestMidiService&)> apply;
        MidiInterfaceClass::PortsFollowed followed;
        juce::String chosen;
        // A device plugged in again gets its old identifier with a number added, so the second
        // coming of "virtual-out-2" is "virtual-out-2-2". The case that returns as the very same
        // device overrides this default.
        juce::String identifier = "virtual-out-2-2"; // of the device chosen again
    };

    const Case cases[] = {
        { "plugged in again", [] (Transport&, TestMidiService& s) { s.plugBackIn (1); },
          MidiInterfaceClass::PortsFollowed::pedalBack, "Virtual Out 2" },
        // The list last read before the port was found gone still held it.
        { "plugged in again as the very device it was, as a sequencer client can be",
          [] (Transport&, TestMidiService& s) { s.plugBackIn (1, true); }, MidiInterfaceClass::PortsFollowed::pedalBack,
          "Virtual Out 2", "virtual-out-2" },
        { "plugged in again after a port before it came",
          [] (Transport&, TestMidiService& s)
          {
              s.plugInOutput (0);
              s.plugBackIn (1);
          },
          MidiInterfaceClass::PortsFollowed::pedalBack, "Virtual Out 2" },
        { "another port picked meanwhile",
          [] (Transport& t, TestMidiService& s)
          {
              t.pick (t.outputSelector(), 2); // "Virtual Out 3" now
              s.plugBackIn (1);
          },
          MidiInterfaceClass::PortsFollowed::changed, "Virtual Out 3" },
        { "not back", [] (Transport&, TestMidiService& s) { s.plugInOutput (3); },
          MidiInterfaceClass::PortsFollowed::changed, "(Disconnected)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        VirtualPorts ports (3);
        Transport transport (true, false);
        transport.pick (transport.outputSelector(), 2);

        ports.service.unplugOutput (1);
        // The order matters: the dead port is closed first, and then the list is read without it.
        // Only after that does the case's change happen, so the later call to followOutputs has to
        // find the returned port by itself.
        ASSERT_TRUE (transport.midi.closeOutputIfGone());
        ASSERT_EQ (transport.midi.followOutputs(), MidiInterfaceClass::PortsFollowed::changed);
        c.apply (transport, ports.service);
        pumpMessages();
        // Drops the broadcasts made by the set-up and by a pick inside the case, so that the count
        // below tells only what following the ports caused.
        transport.changes.calls = 0;

        EXPECT_EQ (transport.midi.followOutputs(), c.followed);
        pumpMessages();

        const bool chosen = c.chosen != "(Disconnected)";
        EXPECT_EQ (transport.outputSelector().getText(), c.chosen);
        EXPECT_EQ (transport.midi.IsConnected(), chosen);
        // Only the pedal's return is broadcast. A list that merely changed makes no broadcast,
        // even when another port is the chosen one.
        EXPECT_EQ (transport.changes.calls > 0, c.followed == MidiInterfaceClass::PortsFollowed::pedalBack);
        // The problem text stays for as long as nothing is chosen. It is gone both after the
        // pedal's return and after another port was picked.
        EXPECT_EQ (transport.midi.getOutputProblem().isEmpty(), chosen) << transport.midi.getOutputProblem();

        if (c.followed == MidiInterfaceClass::PortsFollowed::pedalBack)
        {
            EXPECT_EQ (transport.midi.getOpenOutputPort().device.identifier, c.identifier);
            const Bytes note { 0x90, 0x40, 0x7f };
            EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), 0);
            EXPECT_EQ (ports.service.sentTo (1).size(), 1u);
        }
    }
}

TEST (TransportSelector, OnlyThatVeryUnitIsThePedalBack)
{
    // Ports 1 and 2 are twins (one name); port 2 is chosen and goes. A twin that was there all
    // along is never the pedal back, nor is one of another serial number; the same serial
    // number is, wherever it is plugged in; two that could be it choose nothing.
    const UsbIdentity first { "1-1", "0001", 0x1209, 0x0001 }, second { "1-2", "0002", 0x1209, 0x0001 };
    // Each of these differs from the second unit in one respect: the first has its serial number
    // but another socket, the other has its socket but another serial number. Together they show
    // that the serial number decides.
    const UsbIdentity secondElsewhere { "1-4", "0002", 0x1209, 0x0001 }, third { "1-2", "0003", 0x1209, 0x0001 };

    struct Case
    {
        const char* change;
        bool withUnits;
        std::function<void (TestMidiService&)> apply;
        juce::String chosen;
    };

    const Case cases[] = {
        { "nothing came: the twin stays unchosen", false, [] (TestMidiService&) {}, "(Disconnected)" },
        { "nothing came, with units", true, [] (TestMidiService&) {}, "(Disconnected)" },
        { "plugged in again", false, [] (TestMidiService& s) { s.plugBackIn (1); }, "Plinx MIDI 1" },
        { "another unit in its socket", true,
          [&] (TestMidiService& s) { s.plugInOutput (1, "Plinx MIDI 1", third); }, "(Disconnected)" },
        { "the same unit in another socket", true,
          [&] (TestMidiService& s)
          {
              // Changes the description while the port is away, so that it comes back with the
              // same serial number in a new socket. The expected entry carries the serial number,
              // which tells the twins apart in the list.
              s.describeOutput (1, "Plinx MIDI 1", secondElsewhere);
              s.plugBackIn (1);
          },
          "Plinx MIDI 1 (serial 0002)" },
        { "it and another twin, without units: which is it?", false,
          [] (TestMidiService& s)
          {
              // Two ports of the lost one's name are new since it went, and without unit details
              // nothing tells them apart. A wrong guess could send to the wrong device, so the
              // selector stays on "(Disconnected)".
              s.plugBackIn (1);
              s.plugInOutput (2, "Plinx MIDI 1");
          },
          "(Disconnected)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        VirtualPorts ports (3);
        ports.service.describeOutput (0, "Plinx MIDI 1", c.withUnits ? first : UsbIdentity());
        ports.service.describeOutput (1, "Plinx MIDI 1", c.withUnits ? second : UsbIdentity());
        Transport transport (true, false);
        transport.pick (transport.outputSelector(), 2);
        // Both twins have the same name, so only the identifier proves that the second was opened.
        ASSERT_EQ (transport.midi.getOpenOutputPort().device.identifier, "virtual-out-2");

        ports.service.unplugOutput (1);
        ASSERT_TRUE (transport.midi.closeOutputIfGone());
        // Takes the loss into the list before anything comes back. The twin that stayed is thus
        // already known when the ports are followed again, and is not mistaken for a newcomer.
        transport.midi.followOutputs();
        c.apply (ports.service);
        transport.midi.followOutputs();
        pumpMessages();

        EXPECT_EQ (transport.outputSelector().getText(), c.chosen);
        const bool chosen = c.chosen != "(Disconnected)";
        ASSERT_EQ (transport.midi.IsConnected(), chosen);

        // The one chosen is the port that went, plugged in again: a send reaches it alone.
        const Bytes note { 0x90, 0x40, 0x7f };
        EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), chosen ? 0 : -1);
        EXPECT_EQ (ports.service.sentTo (1).size(), chosen ? 1u : 0u);
        EXPECT_EQ (ports.service.sentTo (0).size(), 0u);
    }
}

// The call broadcasts once itself, and the selector's notification, delivered later, broadcasts
// again. Only an id that names a port opens at once; the others close what was open and leave the
// output closed. An id without an entry leaves the selector at 0, while 4 selects
// "(Disconnected)".
TEST (TransportSelector, SetOutputDeviceBroadcastsNowAndAgainOnTheSelectorsNotification)
{
    struct Case
    {
        int id;
        bool openAtOnce;
        int selectedAfterwards;
        const char* events;
        bool connectedAfterwards;
    };

    // Three ports: 1 … 3 are ports, 4 is "(Disconnected)", anything else has no entry.
    const Case cases[] = {
        { 2, true, 2, "open out 2", true }, // the notification finds it open: not opened again
        { 7, false, 0, "", false },
        { 0, false, 0, "", false },
        { -1, false, 0, "", false },
        { 4, false, 4, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("setOutputDevice (" + std::to_string (c.id) + ")");
        VirtualPorts ports (3);
        Transport transport (true, false);
        transport.pick (transport.outputSelector(), 1); // something open to be closed
        transport.changes.calls = 0;

        transport.midi.setOutputDevice (c.id);
        EXPECT_EQ (transport.midi.IsConnected(), c.openAtOnce);
        // Delivers the pending broadcast straight away without running the message loop. The
        // selector's notification therefore stays queued, and the two broadcasts can be counted
        // apart.
        transport.midi.dispatchPendingMessages(); // the broadcast made by the call itself
        EXPECT_EQ (transport.changes.calls, 1);

        pumpMessages(); // the selector's own notification, and a second broadcast
        EXPECT_EQ (transport.changes.calls, 2);
        EXPECT_EQ (transport.outputSelector().getSelectedId(), c.selectedAfterwards);
        EXPECT_EQ (transport.midi.IsConnected(), c.connectedAfterwards);

        auto events = ports.service.getEvents();
        events.removeRange (0, 2); // "open out 1" from the pick, "close out 1" from setOutputDevice
        EXPECT_EQ (events.joinIntoString (","), c.events);
    }
}

// Each selector takes 50 pixels: 20 for its label and 30 for the box. The output box is therefore
// at 20, the input box at 50 + 20 = 70, and the whole is 100 high.
TEST (TransportSelector, BothSelectorsLayoutColoursAndConnection)
{
    VirtualPorts ports (2, 2);
    Transport transport (true, true);
    auto& midi = transport.midi;
    auto& output = transport.outputSelector();
    auto& input = transport.inputSelector();

    EXPECT_EQ (midi.getHeight(), 100);
    midi.setSize (300, 100);
    EXPECT_EQ (output.getBounds(), juce::Rectangle<int> (0, 20, 300, 30));
    EXPECT_EQ (input.getBounds(), juce::Rectangle<int> (0, 70, 300, 30));
    EXPECT_EQ (output.findColour (juce::ComboBox::buttonColourId), juce::Colours::white);
    EXPECT_FALSE (input.isColourSpecified (juce::ComboBox::buttonColourId));

    auto* outputLabel = labelAttachedTo (midi, output);
    auto* inputLabel = labelAttachedTo (midi, input);
    ASSERT_NE (outputLabel, nullptr);
    ASSERT_NE (inputLabel, nullptr);
    EXPECT_EQ (outputLabel->getText(), "Select an output device:");
    EXPECT_EQ (inputLabel->getText(), "Select an input device:");
    EXPECT_FALSE (outputLabel->isAttachedOnLeft());
    EXPECT_EQ (outputLabel->getBottom(), output.getY());
    EXPECT_EQ (inputLabel->getBottom(), input.getY());

    transport.pick (output, 1);
    EXPECT_FALSE (midi.IsConnected()); // needs both
    transport.pick (input, 2);
    EXPECT_TRUE (midi.IsConnected());
    transport.pick (input, 3);
    EXPECT_FALSE (midi.IsConnected());
    // With two inputs, id 3 is "(Disconnected)". An input is started after it is opened and
    // stopped before it is closed, and the output is left alone throughout.
    EXPECT_EQ (ports.service.getEvents().joinIntoString (","), "open out 1,open in 2,start in 2,stop in 2,close in 2");

    // Held as a transport, as the panel and the protocols hold it, it still answers the
    // height its selectors need, not the height it was given.
    midi.setSize (300, 40);
    InterfaceBaseClass& asTransport = midi;
    EXPECT_EQ (asTransport.getHeight(), 100);
    // Names the base class to reach the component's real height of 40; the class's own answer is
    // the 100 its selectors need.
    EXPECT_EQ (midi.juce::Component::getHeight(), 40);
}

TEST (TransportSelector, OneOrNoSelector)
{
    struct Case
    {
        bool output, input;
        int children;
        int selectorY;
    };

    // A selector brings two children, the box and its label. A lone selector sits at 20 whichever
    // kind it is, so a lone input does not keep the place below a missing output. The -1 marks the
    // case that has no box to check.
    const Case cases[] = { { true, false, 2, 20 }, { false, true, 2, 20 }, { false, false, 0, -1 } };

    for (const auto& c : cases)
    {
        VirtualPorts ports (1, 1);
        Transport transport (c.output, c.input);
        transport.midi.setSize (250, 50);

        EXPECT_EQ (transport.midi.getHeight(), 50);
        EXPECT_EQ (transport.midi.getNumChildComponents(), c.children);
        EXPECT_FALSE (transport.midi.IsConnected());

        if (c.selectorY >= 0)
        {
            auto& selector = c.output ? transport.outputSelector() : transport.inputSelector();
            EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (0, c.selectorY, 250, 30));
            transport.pick (selector, 1);
            // With one selector, its port alone is enough to be connected; without a selector the
            // transport never counts as connected here.
            EXPECT_TRUE (transport.midi.IsConnected());
        }
    }
}

TEST (TransportSelector, DestructionClosesInputBeforeOutput)
{
    VirtualPorts ports (1, 1);
    {
        // The inner scope destroys the transport while the service still exists, so the closings
        // can be read afterwards. Unlike a pick of "(Disconnected)", destruction shows no separate
        // stop before the input is closed.
        Transport transport (true, true);
        transport.pick (transport.outputSelector(), 1);
        transport.pick (transport.inputSelector(), 1);
    }

    EXPECT_EQ (ports.service.getEvents().joinIntoString (","),
               "open out 1,open in 1,start in 1,close in 1,close out 1");
}

//==============================================================================
TEST (TransportTx, SendsBytesUnchangedOnlyThroughAnOpenPort)
{
    VirtualPorts ports (2);
    Transport transport (true, false);

    Bytes sysex (160, 0x11);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    Bytes block (64);

    // The cast keeps the low eight bits: i = 32 gives 224 + 32 = 256, stored as 0. The block thus
    // mixes values below and above 0x80, and a sender that parsed it as MIDI would be likely to
    // alter or drop some of it.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (juce::uint8) (i * 7 + 0x20); // not a MIDI message: no status byte first

    EXPECT_EQ (transport.midi.Tx (sysex.data(), sysex.size()), -1); // no port: nothing sent, and said so
    EXPECT_EQ (transport.midi.getTxError(), "no MIDI output port is open");
    transport.pick (transport.outputSelector(), 2);
    EXPECT_EQ (transport.midi.Tx (sysex.data(), sysex.size()), 0);
    EXPECT_EQ (transport.midi.Tx (block.data(), block.size()), 0);

    EXPECT_TRUE (ports.service.sentTo (0).empty());
    const auto sent = ports.service.sentTo (1);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].bytes, sysex);
    EXPECT_EQ (sent[1].bytes, block);
    // Equality is allowed because both sends can fall within the same microsecond.
    EXPECT_LE (sent[0].microseconds, sent[1].microseconds);
}

TEST (TransportTx, ASendThatFailsSaysWhyAndTheNextMayGoThrough)
{
    struct Case
    {
        const char* what;
        std::function<void (TestMidiService&)> apply;
        const char* error;
        bool recoverable; // a later send may succeed
    };

    const Case cases[] = {
        { "its device unplugged", [] (TestMidiService& s) { s.unplugOutput (0); }, "No such device", false },
        { "the device refusing", [] (TestMidiService& s) { s.refuseSends (0, "Input/output error"); },
          "Input/output error", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VirtualPorts ports (1);
        Transport transport (true, false);
        transport.pick (transport.outputSelector(), 1);
        const Bytes note { 0x90, 0x40, 0x7f };

        EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), 0);
        c.apply (ports.service);
        EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), -1);
        EXPECT_EQ (transport.midi.getTxError(), c.error);
        // A refused send is not recorded, so the count still stands at the one that went through
        // before the change.
        EXPECT_EQ (ports.service.sentTo (0).size(), 1u);
        EXPECT_TRUE (transport.midi.IsConnected()); // the port is still held; only its device failed

        if (c.recoverable)
        {
            ports.service.refuseSends (0, {});
            // The port was not picked again in between: a refusal by the device does not end the
            // use of the open port, unlike an unplugging.
            EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), 0);
            EXPECT_EQ (ports.service.sentTo (0).size(), 2u);
        }
    }
}

TEST (TransportTx, OutputPresentOnlyWhileTheOpenedDeviceIsThere)
{
    const TempFolder temp;
    const auto unplugFile = temp.file ("unplugged");

    struct Case
    {
        const char* change;
        std::function<void (TestMidiService&)> apply;
        bool present;
    };

    const Case cases[] = {
        { "nothing", [] (TestMidiService&) {}, true },
        { "another device unplugged", [] (TestMidiService& s) { s.unplugOutput (0); }, true },
        { "a device plugged in before it", [] (TestMidiService& s) { s.plugInOutput (0); }, true },
        { "its device unplugged", [] (TestMidiService& s) { s.unplugOutput (1); }, false },
        { "its number written to the unplug file", [&] (TestMidiService&) { unplugFile.replaceWithText ("3 2\n"); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        // The file outlives a single case, so it is removed before the ports are made; otherwise
        // the numbers written by one case could hide ports in the next.
        unplugFile.deleteFile();
        VirtualPorts ports (3, 0, {}, unplugFile);
        Transport transport (true, false);
        EXPECT_FALSE (transport.midi.IsOutputPresent()); // nothing open

        transport.pick (transport.outputSelector(), 2);
        EXPECT_TRUE (transport.midi.IsOutputPresent());

        c.apply (ports.service);
        // Presence goes by the opened device, not by its place in the list: a device plugged in
        // before it moves it from second to third, and it still counts as present. The file lists
        // port numbers from 1, so "3 2" takes this one away along with port 3.
        EXPECT_EQ (transport.midi.IsOutputPresent(), c.present);
        EXPECT_EQ (ports.service.getOutputNames().contains ("Virtual Out 2"), c.present);
    }
}

TEST (TransportTx, APortTakenOutOfTheUnplugFileComesBackAsANewDevice)
{
    // As a USB pedal plugged in again: the same name at the same place, another identifier;
    // the port opened before stays dead, the new device is opened and takes what is sent.
    const TempFolder temp;
    const auto unplugFile = temp.file ("unplugged");
    const auto capture = temp.folder;
    ASSERT_TRUE (unplugFile.replaceWithText ("2\n")); // not there at the start
    VirtualPorts ports (3, 0, capture, unplugFile);
    EXPECT_EQ (ports.service.getOutputNames(), juce::StringArray ("Virtual Out 1", "Virtual Out 3"));

    ASSERT_TRUE (unplugFile.replaceWithText ("\n"));
    Transport transport (true, false);
    EXPECT_EQ (transport.midi.getOutputNames(), juce::StringArray ("Virtual Out 1", "Virtual Out 2", "Virtual Out 3"));
    // Port 2 was away at the start and came back before anything was opened, so it already has the
    // identifier of a second coming. The next return, further down, makes it "virtual-out-2-3".
    EXPECT_EQ (transport.midi.getOutputPorts()[1].device.identifier, "virtual-out-2-2");
    transport.pick (transport.outputSelector(), 2);

    const Bytes note { 0x90, 0x40, 0x7f };
    EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), 0);

    ASSERT_TRUE (unplugFile.replaceWithText ("2"));
    // Nothing is called between writing the file and this send, so the new content must take
    // effect on the send itself.
    EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), -1);
    ASSERT_TRUE (unplugFile.deleteFile()); // no file lists nothing
    EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), -1) << "the port opened before came back to life";
    EXPECT_EQ (transport.midi.getTxError(), "No such device");
    EXPECT_FALSE (transport.midi.IsOutputPresent());

    // A port of this name is listed again by now, yet the open one counts as gone, because the
    // device it was opened on is not the one that came back. It has to be closed before the new
    // one can be chosen.
    EXPECT_TRUE (transport.midi.closeOutputIfGone());
    EXPECT_EQ (transport.midi.followOutputs(), MidiInterfaceClass::PortsFollowed::pedalBack);
    EXPECT_EQ (transport.midi.getOpenOutputPort().device.identifier, "virtual-out-2-3");
    EXPECT_EQ (transport.midi.Tx (note.data(), note.size()), 0);

    EXPECT_EQ (ports.service.sentTo (1).size(), 2u);
    juce::StringArray lines;
    capture.getChildFile ("out-2.tsv").readLines (lines);
    lines.removeEmptyStrings();
    // Both devices write to the same capture file, named after the port's number. Opening the new
    // one must keep the line of the first, or only one would be left.
    EXPECT_EQ (lines.size(), 2);
}

TEST (TransportTx, CaptureFileHasOneFlushedLinePerMessage)
{
    const TempFolder capture ("capture");
    VirtualPorts ports (2, 0, capture.folder);
    Transport transport (true, false);
    transport.pick (transport.outputSelector(), 2);

    const Bytes first { 0xf0, 0x00, 0x7e, 0x0a, 0xf7 }, second { 0xc0, 0x05 };
    transport.midi.Tx (first.data(), first.size());
    transport.midi.Tx (second.data(), second.size());

    // Read while the port is still open: every line is on disk already.
    juce::StringArray lines;
    lines.addLines (capture.file ("out-2.tsv").loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);

    const auto sent = ports.service.sentTo (1);
    // A line holds the time in microseconds, the number of bytes and the bytes as two-digit
    // capitals in hexadecimal, with tabs between the three fields.
    EXPECT_EQ (lines[0], juce::String (sent[0].microseconds) + "\t5\tF0 00 7E 0A F7");
    EXPECT_EQ (lines[1], juce::String (sent[1].microseconds) + "\t2\tC0 05");
    // The first port was neither opened nor sent to, and no empty file is made for it.
    EXPECT_FALSE (capture.file ("out-1.tsv").exists());
}

//==============================================================================
namespace
{
// A transport with only an input selector, whose first input is opened on construction. The ports
// passed in must have at least one input and must outlive this object, which keeps a reference to
// them.
struct ReceivingTransport : Transport
{
    explicit ReceivingTransport (VirtualPorts& p)
        : Transport (false, true),
          ports (p)
    {
        pick (inputSelector(), 1);
    }

    // The input is counted from 0 here, whereas the selector's ids start at 1: input 1 is the one
    // picked with id 2.
    void arrive (const Bytes& bytes, size_t pieceSize = 0, int input = 0)
    {
        ports.service.deliverToInput (input, bytes, pieceSize);
    }

    Bytes read (unsigned long length)
    {
        // Four bytes more than may be written, filled with a value that these tests never deliver.
        // If the byte just past the length has changed, Rx wrote too far. The buffer is then cut
        // to the returned count, so a read that finds nothing compares equal to an empty list.
        Bytes buffer (length + 4, 0xee);
        const auto count = midi.Rx (buffer.data(), length);
        EXPECT_GE (count, 0);
        EXPECT_EQ (buffer[length], 0xee) << "Rx wrote past the length";
        buffer.resize ((size_t) count);
        return buffer;
    }

    VirtualPorts& ports;
};

Bytes sequence (int count, int from = 0)
{
    Bytes bytes;

    // Staying below 128 keeps the values valid as data bytes inside a SysEx message; after 127
    // they start again at 0.
    for (int i = 0; i < count; ++i)
        bytes.push_back ((juce::uint8) ((from + i) % 128));

    return bytes;
}
} // namespace

TEST (TransportRx, ReadsInPiecesOldestFirst)
{
    VirtualPorts ports (0, 1);
    ReceivingTransport transport (ports);

    transport.arrive ({ 0x90, 0x3c, 0x64 });
    EXPECT_EQ (transport.read (2), (Bytes { 0x90, 0x3c }));
    EXPECT_EQ (transport.read (10), (Bytes { 0x64 }));
    EXPECT_EQ (transport.read (10), Bytes {});
    EXPECT_EQ (transport.read (0), Bytes {});
}

TEST (TransportRx, OverrunKeepsOnlyTheNewestBytes)
{
    struct Case
    {
        int arriving;
        int readable;
    };

    // What can be read is the number of bytes that arrived modulo 256: 255 all fit, 256 bring the
    // write position round to the read position so that nothing seems to wait, and 300 leave 300 -
    // 256 = 44.
    const Case cases[] = { { 255, 255 }, { 256, 0 }, { 300, 44 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.arriving) + " bytes");
        VirtualPorts ports (0, 1);
        ReceivingTransport transport (ports);

        // Four-byte SysEx messages, and a shorter message for the rest: bytes 0 … arriving - 1.
        Bytes all;
        // Nothing is read inside this loop, so the bytes pile up as in a real overrun. The last
        // message takes what is left: 255 is 63 messages of four and one of three, while 256 and
        // 300 divide evenly.
        for (int start = 0; start < c.arriving; start += 4)
        {
            const auto length = std::min (4, c.arriving - start);
            const auto a = (juce::uint8) (start % 128), b = (juce::uint8) ((start + 1) % 128);
            const Bytes message = length == 4   ? Bytes { 0xf0, a, b, 0xf7 }
                                  : length == 3 ? Bytes { 0xf0, a, 0xf7 }
                                  : length == 2 ? Bytes { 0xf0, 0xf7 }
                                                : Bytes { 0xf8 };
            transport.arrive (message);
            all.insert (all.end(), message.begin(), message.end());
        }

        ASSERT_EQ ((int) all.size(), c.arriving);
        EXPECT_EQ (transport.read (1000), Bytes (all.end() - c.readable, all.end()));
    }
}

TEST (TransportRx, ReadsAcrossTheEndOfTheRing)
{
    VirtualPorts ports (0, 1);
    ReceivingTransport transport (ports);

    const Bytes filler { 0xf0, 0x01, 0x02, 0x03, 0x04, 0x05, 0xf7 };
    // Each message is read before the next arrives, so the ring never fills, while 36 times 7
    // bytes move both positions to 252, just short of the end.
    for (int i = 0; i < 36; ++i) // 252 bytes in and out
    {
        transport.arrive (filler);
        ASSERT_EQ (transport.read (100), filler);
    }

    transport.arrive ({ 0xc0, 0x05 }); // positions 252, 253
    EXPECT_EQ (transport.read (2), (Bytes { 0xc0, 0x05 }));
    transport.arrive ({ 0xf0, 0x11, 0x22, 0xf7 }); // positions 254, 255, 0, 1
    EXPECT_EQ (transport.read (10), (Bytes { 0xf0, 0x11, 0x22, 0xf7 }));
}

TEST (TransportRx, SysexInPiecesArrivesWhole)
{
    VirtualPorts ports (0, 1);
    ReceivingTransport transport (ports);

    Bytes sysex { 0xf0 };
    const auto body = sequence (40, 3);
    sysex.insert (sysex.end(), body.begin(), body.end());
    sysex.push_back (0xf7);

    transport.arrive (Bytes (sysex.begin(), sysex.begin() + 16));
    EXPECT_EQ (transport.read (100), Bytes {}); // not complete yet
    // The whole message has 1 + 40 + 1 = 42 bytes, of which 16 have come. The other 26 arrive as
    // 7, 7, 7 and 5, and the message can be read only once its closing 0xf7 is there.
    transport.arrive (Bytes (sysex.begin() + 16, sysex.end()), 7);
    EXPECT_EQ (transport.read (100), sysex);
}

TEST (TransportRx, NothingWithoutAnOpenInputButBytesKeptAcrossPorts)
{
    VirtualPorts ports (0, 2);
    ReceivingTransport transport (ports);

    transport.arrive ({ 0x90, 0x01, 0x02 });
    transport.pick (transport.inputSelector(), 3); // "(Disconnected)"
    // Three bytes are waiting, but without an open input a read returns none and does not discard
    // them. Opening the second input does not clear them either, so they come out ahead of its own
    // bytes.
    EXPECT_EQ (transport.read (10), Bytes {}); // closed: waiting bytes stay

    transport.pick (transport.inputSelector(), 2);
    transport.arrive ({ 0x80, 0x03, 0x04 }, 0, 1);
    EXPECT_EQ (transport.read (10), (Bytes { 0x90, 0x01, 0x02, 0x80, 0x03, 0x04 }));
}

TEST (TransportRx, InputThatFailsToOpen)
{
    VirtualPorts ports (0, 2);
    // Index 1 is the input with id 2. The first input still opens when the transport is made, so
    // the failure comes on a change of port: the old input is given up, and the transport ends up
    // without one.
    ports.service.failToOpenInput (1);
    ReceivingTransport transport (ports);
    EXPECT_TRUE (transport.midi.IsConnected());

    transport.pick (transport.inputSelector(), 2);
    EXPECT_FALSE (transport.midi.IsConnected());
    EXPECT_EQ (transport.read (10), Bytes {});
}
