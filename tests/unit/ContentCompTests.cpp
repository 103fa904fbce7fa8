#include "core/Alerts.h"
#include "upload/MessageThreadLock.h"
#include "support/MessageChecks.h"
#include "support/PanelProbe.h"
#include "support/TempFolder.h"
#include "support/UploadRig.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour green (0xff7ebf7e), red (0xffff7e7e);

bool uploadEnded (const PanelProbe& probe)
{
    return !probe.panel->getProtocol().isThreadRunning();
}

/** The panel with a file image of 9, 3000 and 9 bytes, whose second message takes the bytes
    sent past 99.5 %, and port 1 of 2 picked. */
struct PanelSendingThreeMessages
{
    PanelSendingThreeMessages() { probe.pickPort (1); }

    static bool write (const juce::File& file, const Bytes& bytes)
    {
        return file.replaceWithData (bytes.data(), bytes.size());
    }

    VirtualPorts ports { 2 };
    const juce::TemporaryFile file { ".syx" };
    const bool written = write (file.getFile(), sysexImage ({ 9, 3000, 9 }));
    PanelProbe probe { "--file " + file.getFile().getFullPathName() };
};
} // namespace

TEST (UpdatePanel, TextsAndLayoutAtTheWindowsContentWidth)
{
    VirtualPorts ports (3);
    PanelProbe probe;
    auto& panel = *probe.panel;
    const int w = panel.getWidth();
    ASSERT_GT (w, 600);
    ASSERT_LE (w, 650);

    auto* version = probe.label ("This software updater will update your Plinx firmware to version 1.1.01 - R353");
    auto* step1 = probe.label ("STEP1");
    auto* step2 = probe.label ("STEP2");
    ASSERT_NE (version, nullptr);
    ASSERT_NE (step1, nullptr);
    ASSERT_NE (step2, nullptr);
    auto& update = probe.button ("update");
    auto& help = probe.button ("Help");
    auto& transport = probe.transport();
    auto& bar = probe.progressBar();

    EXPECT_EQ (version->getBounds(), juce::Rectangle<int> (10, 15, w - 20, 50));
    EXPECT_EQ (help.getBounds(), juce::Rectangle<int> (w - 104, 25, 94, 30));
    EXPECT_EQ (step1->getBounds(), juce::Rectangle<int> (10, 70, w - 20, 30));
    EXPECT_EQ (transport.getBounds(), juce::Rectangle<int> (10, 105, w - 20, 50));
    EXPECT_EQ (step2->getBounds(), juce::Rectangle<int> (10, 165, w - 20, 30));
    EXPECT_EQ (update.getBounds(), juce::Rectangle<int> (w - 104, 215, 94, 30));
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (10, 215, w - 114, 30));

    EXPECT_EQ (update.getTooltip(), "click here to update the product");
    EXPECT_EQ (update.getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    EXPECT_EQ (help.getTooltip(), "click here to get help");
    EXPECT_EQ (help.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffeff2f3));
    EXPECT_EQ (bar.findColour (juce::ProgressBar::backgroundColourId), juce::Colours::white);

    auto& status = probe.statusLabel();
    EXPECT_EQ (status.getText(), "Update progress:");
    EXPECT_FALSE (status.isAttachedOnLeft());
    EXPECT_EQ (status.getBottom(), bar.getY());

    EXPECT_EQ (probe.window.getName(), "Plinx version 1.1.01 - R353");
    EXPECT_EQ (panel.getNumChildComponents(), 8); // the transport, four labels, the bar, two buttons
}

TEST (UpdatePanel, UpdateButtonAndStatusFollowTheConnection)
{
    VirtualPorts ports (4);
    ports.service.failToOpenOutput (2, "is in use by another program: close it, then pick the port again");
    PanelProbe probe;
    pumpMessages();
    auto& update = probe.button ("update");
    const juce::String idle = "Update progress:";

    struct Step
    {
        int pick;
        bool enabled;
        juce::Colour colour;
        juce::String status;
    };

    const Step steps[] = {
        { 0, false, red, idle }, // at start, nothing open
        { 2, true, green, idle }, // a port
        { 5, false, red, idle }, // "(Disconnected)"
        { 1, true, green, idle },
        { 3, false, red, // a port that fails to open says why
          "The MIDI port \"Virtual Out 3\" is in use by another program: close it, then pick the port again" },
        { 2, true, green, idle }, // and the next that opens takes the status back
        { 4, false, red, // a device gone since the start
          "The MIDI port \"Virtual Out 4\" is not connected any more: connect it and try again" },
        { 5, false, red, idle },
    };

    for (const auto& step : steps)
    {
        if (step.pick == 4)
            ports.service.unplugOutput (3);

        if (step.pick != 0)
            probe.pickPort (step.pick);

        EXPECT_EQ (update.isEnabled(), step.enabled) << "after picking " << step.pick;
        EXPECT_EQ (probe.updateColour(), step.colour) << "after picking " << step.pick;
        EXPECT_EQ (probe.statusLabel().getText(), step.status) << "after picking " << step.pick;
        EXPECT_TRUE (probe.transport().isEnabled());
    }
}

TEST (UpdatePanel, PressWithoutAPortRaisesTheAlertAndNothingElse)
{
    VirtualPorts ports (3);
    PanelProbe probe;
    AlertLog log;
    pumpMessages();

    probe.panel->buttonClicked (&probe.button ("update"));
    pumpMessages();

    ASSERT_EQ (log.alerts.size(), 1u);
    EXPECT_EQ (log.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (log.alerts[0].title, "");
    EXPECT_EQ (log.alerts[0].message, "Please select an output device:");
    EXPECT_FALSE (probe.panel->getProtocol().isThreadRunning());
    EXPECT_EQ (probe.statusLabel().getText(), "Update progress:");
    EXPECT_EQ (probe.updateColour(), red);
    for (int port = 0; port < 3; ++port)
        EXPECT_TRUE (ports.service.sentTo (port).empty());
}

TEST (UpdatePanel, PressRunsTheUploadToUpdateCompleted)
{
    VirtualPorts ports (3);
    PanelProbe probe;
    AlertLog log;
    probe.panel->getFirmware().setFullSpeed (1);
    probe.pickPort (2);
    auto& update = probe.button ("update");

    update.triggerClick(); // delivered through the message loop, as a real click is
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !update.isEnabled(); }));
    EXPECT_TRUE (probe.panel->getProtocol().isThreadRunning());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
    pumpMessages();

    EXPECT_EQ (probe.statusLabel().getText(), "Update progress: Update completed");
    EXPECT_TRUE (update.isEnabled());
    EXPECT_TRUE (probe.transport().isEnabled());
    EXPECT_EQ (ports.service.sentTo (1).size(), 297u);
    EXPECT_TRUE (sameMessages (ports.service.sentTo (1), Bytes (probe.panel->getFirmware().getCodePtr(),
                                                                probe.panel->getFirmware().getCodePtr() + 47218)));
    EXPECT_TRUE (ports.service.sentTo (0).empty());
    EXPECT_TRUE (log.alerts.empty());
}

TEST (UpdatePanel, ACompletedUpdateIsShownOnlyWhileAPortIsOpen)
{
    // After "Update completed", another port that opens keeps the result in view; a pick
    // that leaves no port open empties the bar and the status, for good, until the next press.
    VirtualPorts ports (3);
    ports.service.failToOpenOutput (2, "is in use by another program: close it, then pick the port again");
    const juce::String completed = "Update progress: Update completed", idle = "Update progress:",
                       inUse = "The MIDI port \"Virtual Out 3\" is in use by another program: close it, then pick the port again";

    struct Step
    {
        int pick;
        juce::String status;
        bool full;
    };

    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        { "(Disconnected)", { { 1, completed, true }, { 4, idle, false }, { 2, idle, false }, { 1, idle, false } } },
        { "a port that fails to open", { { 3, inUse, false }, { 1, idle, false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelProbe probe;
        probe.panel->getFirmware().setFullSpeed (1);
        probe.pickPort (2);
        probe.panel->buttonClicked (&probe.button ("update"));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
        pumpMessages();
        ASSERT_EQ (probe.statusLabel().getText(), completed);

        for (const auto& step : c.steps)
        {
            probe.pickPort (step.pick);
            auto& bar = probe.progressBar();
            const auto drawn = bar.createComponentSnapshot (bar.getLocalBounds());

            EXPECT_EQ (probe.statusLabel().getText(), step.status) << "after picking " << step.pick;
            EXPECT_EQ (drawn.getPixelAt (bar.getWidth() - 3, bar.getHeight() / 2),
                       bar.findColour (step.full ? juce::ProgressBar::foregroundColourId
                                                 : juce::ProgressBar::backgroundColourId))
                << "after picking " << step.pick;
        }
    }
}

TEST (UpdatePanel, PressAndPortChangeDuringAnUpload)
{
    VirtualPorts ports (3);
    PanelProbe probe;
    probe.panel->getFirmware().setFullSpeed (1);
    probe.pickPort (1);
    auto& update = probe.button ("update");
    auto& transport = probe.transport();

    update.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ports.service.sentTo (0).size() >= 20; }));
    EXPECT_FALSE (transport.isEnabled()); // the upload thread holds the selector

    // A change message from the transport mid-upload applies the connection rule, and
    // flips the selector's enabled state rather than forcing it.
    transport.sendChangeMessage();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return update.isEnabled(); }));
    EXPECT_EQ (probe.updateColour(), green);

    // A press now starts nothing new: the upload goes on from where it was.
    probe.panel->buttonClicked (&update);
    EXPECT_FALSE (update.isEnabled());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
    pumpMessages();
    const auto sent = ports.service.sentTo (0);
    ASSERT_EQ (sent.size(), 297u);
    EXPECT_EQ (sent[0].bytes.size(), 9u);
    EXPECT_EQ (sent[296].bytes.size(), 9u);
    EXPECT_EQ (probe.statusLabel().getText(), "Update progress: Update completed");
    EXPECT_TRUE (update.isEnabled());
}

TEST (UpdatePanel, HelpButtonShowsAndHidesTheHelpWindow)
{
    VirtualPorts ports (1);
    PanelProbe probe;
    auto& help = probe.button ("Help");

    const auto helpWindow = []() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "Firmware Update Help")
                return c;
        return nullptr;
    };

    auto* window = helpWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getBounds().getWidth(), 550);
    EXPECT_EQ (window->getBounds().getHeight(), 400);

    window->setTopLeftPosition (3, 4); // moved by the user
    help.triggerClick();
    pumpMessages();
    EXPECT_TRUE (window->isVisible());
    const auto centre = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre();
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (550, 400).withCentre (centre));

    help.triggerClick();
    pumpMessages();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getBounds().getWidth(), 550);
}

TEST (UpdatePanel, FileImageThatCannotBeSentLeavesThePanelReadyAgain)
{
    VirtualPorts ports (2);
    const TempFolder temp;
    const auto file = temp.file ("broken.syx");
    auto image = sysexImage ({ 9, 100, 9 });
    image[50] = 0xf0; // a second 0xF0 inside the data message
    ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));

    PanelProbe probe ("--file " + file.getFullPathName());
    EXPECT_EQ (probe.window.getName(), file.getFileNameWithoutExtension() + " version ");
    EXPECT_NE (probe.label ("This software updater will update your " + file.getFileNameWithoutExtension() +
                            " firmware to version "),
               nullptr);
    EXPECT_EQ (probe.panel->getFirmware().getSize(), image.size());

    probe.pickPort (1);
    probe.button ("update").triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.statusLabel().getText() != "Update progress:"; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.button ("update").isEnabled(); }));

    EXPECT_EQ (probe.statusLabel().getText(),
               "Update progress: Image not sent: byte 50 is 0xF0 inside the message that begins at byte 9");
    EXPECT_TRUE (probe.transport().isEnabled());
    EXPECT_EQ (probe.updateColour(), green);
    EXPECT_TRUE (ports.service.sentTo (0).empty());
}

TEST (UpdatePanel, SelectorStaysDisabledForEveryMessage)
{
    // After the 3000-byte message 99.5 % of the bytes are out, the reporter reads 1.0 and the
    // panel takes the selector back; the last message must still go out with it disabled.
    PanelSendingThreeMessages panel;
    ASSERT_TRUE (panel.written);
    auto& ports = panel.ports;
    auto& probe = panel.probe;

    std::vector<bool> enabledAtSend;
    MessageThreadLock messageThread;
    ports.service.onSend = [&] // on the upload thread
    {
        messageThread.call (juce::Thread::getCurrentThread(),
                            [&] { enabledAtSend.push_back (probe.transport().isEnabled()); });
    };

    probe.panel->buttonClicked (&probe.button ("update"));
    ASSERT_TRUE (probe.panel->getProtocol().isThreadRunning());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
    pumpMessages();

    EXPECT_EQ (enabledAtSend, (std::vector<bool> { false, false, false }));
    EXPECT_EQ (probe.statusLabel().getText(), "Update progress: Update completed");
    EXPECT_TRUE (probe.transport().isEnabled());
}

TEST (UpdatePanel, AnUploadStartedFromTheFocusedSelectorTakesTheFocusToThePanel)
{
    // The upload thread disables the focused selector under the message-thread lock: JUCE
    // moves the focus to the panel on that thread, and the panel takes it there (an assertion
    // of the wrong thread would fail the test). Whether the selector gets it back at the end
    // depends on the window being active, which other tests' windows on the display may take.
    VirtualPorts ports (3);
    PanelProbe probe;
    probe.panel->getFirmware().setFullSpeed (1);
    probe.pickPort (2);
    auto* selector = dynamic_cast<juce::ComboBox*> (probe.transport().getChildComponent (0));
    ASSERT_NE (selector, nullptr);
    selector->grabKeyboardFocus();
    ASSERT_TRUE (selector->hasKeyboardFocus (false));

    probe.panel->buttonClicked (&probe.button ("update"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !probe.transport().isEnabled(); }));
    EXPECT_FALSE (selector->hasKeyboardFocus (false));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
    pumpMessages();

    EXPECT_EQ (probe.statusLabel().getText(), "Update progress: Update completed");
    EXPECT_EQ (ports.service.sentTo (1).size(), 297u);
}

TEST (UpdatePanel, PortRefusingDuringTheUploadSaysSoUntilAnotherIsPicked)
{
    VirtualPorts ports (3);
    PanelProbe probe;
    probe.panel->getFirmware().setFullSpeed (1);
    probe.pickPort (2);

    probe.panel->buttonClicked (&probe.button ("update"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ports.service.sentTo (1).size() >= 20; }));
    ports.service.refuseSends (1, "Input/output error");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
    pumpMessages();

    const auto sent = ports.service.sentTo (1).size();
    EXPECT_LT (sent, 297u);
    EXPECT_EQ (probe.statusLabel().getText(), "Update progress: Update failed: message " + juce::String ((int) sent + 1) +
                                                  " of 297 did not reach the MIDI port (Input/output error)");
    EXPECT_FALSE (probe.panel->getProtocol().hasCompleted());
    EXPECT_TRUE (probe.transport().isEnabled());
    EXPECT_TRUE (probe.button ("update").isEnabled());
    EXPECT_EQ (probe.updateColour(), green); // the port is there: another try may go through
    EXPECT_EQ (probe.panel->getProtocol().getProgress(), 0.0);

    // The failure was that port's: another port takes it out of view.
    probe.pickPort (3);
    EXPECT_EQ (probe.statusLabel().getText(), "Update progress:");
    EXPECT_EQ (probe.updateColour(), green);
}

TEST (UpdatePanel, PortThatGoesAwayTurnsTheButtonRedAndSaysWhatToDo)
{
    // However the panel learns that the open port has gone, the button goes red and off, the
    // selector shows that no port is open, the status names the port and what to do, and
    // nothing more is sent; the next port picked clears it all.
    enum class Gone
    {
        whileIdle, // found by the panel's look, once a second
        beforeAPress, // found by the press
        duringTheUpload, // found by the upload thread, before its next message
    };

    const juce::String whatToDo = "The MIDI port \"Virtual Out 2\" went away: connect it again, "
                                  "or pick another port";

    const struct
    {
        Gone gone;
        const char* name;
        juce::String status;
    } cases[] = {
        { Gone::whileIdle, "while idle", whatToDo },
        { Gone::beforeAPress, "before a press", whatToDo },
        { Gone::duringTheUpload, "during the upload", "Update failed. " + whatToDo },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VirtualPorts ports (3);
        PanelProbe probe;
        AlertLog log;
        probe.panel->getFirmware().setFullSpeed (1);
        probe.pickPort (2);
        auto& update = probe.button ("update");
        ASSERT_EQ (probe.updateColour(), green);

        switch (c.gone)
        {
            case Gone::whileIdle:
                ports.service.unplugOutput (1);
                EXPECT_TRUE (pumpMessagesUntil ([&] { return !update.isEnabled(); }));
                break;
            case Gone::beforeAPress:
                ports.service.unplugOutput (1);
                update.triggerClick();
                pumpMessages();
                break;
            case Gone::duringTheUpload:
                update.triggerClick();
                ASSERT_TRUE (pumpMessagesUntil ([&] { return ports.service.sentTo (1).size() >= 20; }));
                ports.service.unplugOutput (1);
                ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
                pumpMessages();
                break;
        }

        EXPECT_FALSE (update.isEnabled());
        EXPECT_EQ (probe.updateColour(), red);
        EXPECT_EQ (probe.statusLabel().getText(), c.status);
        EXPECT_EQ (probe.outputSelector().getText(), juce::String ("(Disconnected)"));
        EXPECT_TRUE (probe.transport().isEnabled());
        EXPECT_FALSE (probe.panel->getProtocol().hasCompleted());
        EXPECT_TRUE (log.alerts.empty());

        if (c.gone != Gone::duringTheUpload)
        {
            EXPECT_TRUE (ports.service.sentTo (1).empty());
        }

        probe.pickPort ("Virtual Out 3"); // the list may have followed the unplugging
        EXPECT_TRUE (update.isEnabled());
        EXPECT_EQ (probe.updateColour(), green);
        EXPECT_EQ (probe.statusLabel().getText(), "Update progress:");
    }
}

TEST (UpdatePanel, FollowsThePortsAndChoosesThePedalAgainWhenItIsBack)
{
    // The pedal pulled mid-update and plugged back in (a new device of its name): the window
    // chooses it again and says so, sends nothing until update is pressed, then the whole
    // image. Ports that come meanwhile are listed, but not while an update runs.
    VirtualPorts ports (2);
    PanelProbe probe;
    AlertLog log;
    probe.panel->getFirmware().setFullSpeed (1);
    probe.pickPort (2);
    auto& update = probe.button ("update");
    auto& selector = probe.outputSelector();

    ports.service.plugInOutput (0); // "Virtual Out 3", first in the list
    ASSERT_TRUE (pumpMessagesUntil ([&] { return selector.getNumItems() == 4; }));
    EXPECT_EQ (selector.getItemText (1), "Virtual Out 3");
    EXPECT_EQ (selector.getText(), "Virtual Out 2");
    EXPECT_EQ (probe.updateColour(), green);

    update.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ports.service.sentTo (1).size() >= 20; }));
    ports.service.unplugOutput (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return selector.getNumItems() == 3; }));

    // The list follows at the look; the status comes with the transport's change message after it.
    const juce::String failed = "Update failed. The MIDI port \"Virtual Out 2\" went away: connect it again, or pick "
                                "another port";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return probe.statusLabel().getText() == failed; }))
        << probe.statusLabel().getText();
    const auto sentBefore = ports.service.sentTo (1).size();

    ports.service.plugBackIn (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return update.isEnabled(); }));
    pumpMessages();
    EXPECT_EQ (probe.statusLabel().getText(), "The MIDI port \"Virtual Out 2\" is back: press update");
    EXPECT_EQ (selector.getText(), "Virtual Out 2");
    EXPECT_EQ (probe.updateColour(), green);
    pumpMessages (1500); // a look or more of the panel's: still nothing sent
    EXPECT_EQ (ports.service.sentTo (1).size(), sentBefore);

    update.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ports.service.sentTo (1).size() > sentBefore + 5; }));
    // At least 290 pauses of 15 ms are still to come: the update is surely under way after
    // a second and a half, and more than one look of the panel's has passed.
    ports.service.plugInOutput (3); // "Virtual Out 4", last
    pumpMessages (1500);
    ASSERT_FALSE (probe.panel->getProtocol().hasCompleted());
    EXPECT_EQ (selector.getNumItems(), 4) << "the list changed during the update";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return selector.getNumItems() == 5; }));

    EXPECT_EQ (probe.statusLabel().getText(), "Update progress: Update completed");
    const auto sent = ports.service.sentTo (1);
    EXPECT_TRUE (sameMessages (std::vector<TestMidiService::SentMessage> (sent.begin() + (long) sentBefore, sent.end()),
                               builtInImage()));
    EXPECT_TRUE (ports.service.sentTo (0).empty());
    EXPECT_TRUE (ports.service.sentTo (2).empty());
    EXPECT_TRUE (log.alerts.empty());
}

TEST (UpdatePanel, BarAndButtonWaitForTheLastMessage)
{
    // After the 3000-byte message 99.5 % of the bytes are out and the reporter reads 1.0; with
    // the last message held in its send, the upload has not ended: the button and the
    // selector stay off, and the bar is not drawn full.
    PanelSendingThreeMessages panel;
    ASSERT_TRUE (panel.written);
    auto& ports = panel.ports;
    auto& probe = panel.probe;
    probe.panel->getFirmware().setFullSpeed (1);
    auto& update = probe.button ("update");
    auto& bar = probe.progressBar();

    std::atomic<int> sends { 0 };
    juce::WaitableEvent lastSendReleased;
    ports.service.onSend = [&] // on the upload thread
    {
        if (++sends == 3)
            lastSendReleased.wait (60000);
    };

    const auto barEnd = [&]
    { return bar.createComponentSnapshot (bar.getLocalBounds()).getPixelAt (bar.getWidth() - 3, bar.getHeight() / 2); };

    update.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sends == 3 && probe.panel->getProtocol().getProgress() == 1.0; }));
    pumpMessages (100); // the reporter's 1.0 reaches the panel
    ASSERT_TRUE (probe.panel->getProtocol().isThreadRunning());

    EXPECT_FALSE (update.isEnabled());
    EXPECT_FALSE (probe.transport().isEnabled());
    EXPECT_NE (barEnd(), bar.findColour (juce::ProgressBar::foregroundColourId));

    lastSendReleased.signal();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return uploadEnded (probe); }));
    pumpMessages();

    EXPECT_EQ (probe.statusLabel().getText(), "Update progress: Update completed");
    EXPECT_TRUE (update.isEnabled());
    EXPECT_TRUE (probe.transport().isEnabled());
    EXPECT_EQ (barEnd(), bar.findColour (juce::ProgressBar::foregroundColourId));
    EXPECT_EQ (ports.service.sentTo (0).size(), 3u);
}

TEST (UpdatePanel, ProgressBarIsDrawnAtItsValueWithoutATimer)
{
    // Before an upload, at every look while it runs, and after its end, the bar is drawn at the
    // panel's value (which the bar's accessible value reads), and juce::ProgressBar's own timer
    // (a private base, which a C-style cast reaches) never runs: neither an idle window nor an
    // upload wakes for it.
    const struct
    {
        bool portLost;
        bool drawnFull;
    } cases[] = { { false, true }, { true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.portLost ? "port lost" : "completed");
        VirtualPorts ports (1);
        PanelProbe probe;
        probe.panel->getFirmware().setFullSpeed (1);
        probe.pickPort (1);
        auto& bar = probe.progressBar();
        const auto& barTimer = (juce::Timer&) bar;
        auto* value = bar.getAccessibilityHandler()->getValueInterface();
        ASSERT_NE (value, nullptr);

        // Where the fill ends, halfway down, against the two colours; away from the percentage
        // in the middle, which the fill's end would otherwise be looked for in.
        int looksAtAPartFill = 0;
        const auto drawnAtItsValue = [&]
        {
            const auto drawn = bar.createComponentSnapshot (bar.getLocalBounds());
            const auto end = juce::roundToInt (value->getCurrentValue() * bar.getWidth());
            const auto y = bar.getHeight() / 2;

            if (end < 40 || end > bar.getWidth() - 40 || std::abs (end - bar.getWidth() / 2) < 40)
                return true;

            ++looksAtAPartFill;
            return drawn.getPixelAt (end - 4, y) == bar.findColour (juce::ProgressBar::foregroundColourId)
                   && drawn.getPixelAt (end + 4, y) == bar.findColour (juce::ProgressBar::backgroundColourId);
        };

        EXPECT_FALSE (barTimer.isTimerRunning());
        probe.panel->buttonClicked (&probe.button ("update"));

        bool drawnAtEachLook = true, timerRan = false, unplugged = false;
        ASSERT_TRUE (pumpMessagesUntil (
            [&]
            {
                drawnAtEachLook = drawnAtEachLook && drawnAtItsValue();
                timerRan = timerRan || barTimer.isTimerRunning();

                if (c.portLost && !unplugged && ports.service.sentTo (0).size() >= 150)
                {
                    ports.service.unplugOutput (0);
                    unplugged = true;
                }

                return uploadEnded (probe);
            }));
        pumpMessages();

        EXPECT_TRUE (drawnAtEachLook);
        EXPECT_GT (looksAtAPartFill, 0);
        EXPECT_FALSE (timerRan);
        EXPECT_FALSE (barTimer.isTimerRunning());

        const auto drawn = bar.createComponentSnapshot (bar.getLocalBounds());
        EXPECT_EQ (drawn.getPixelAt (bar.getWidth() - 3, bar.getHeight() / 2),
                   bar.findColour (c.drawnFull ? juce::ProgressBar::foregroundColourId
                                               : juce::ProgressBar::backgroundColourId));
    }
}
