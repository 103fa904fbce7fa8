#include "support/AppRun.h"
#include "support/MessageChecks.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// The pedal an update goes to is the one chosen, as that very unit, from the first message to
// the last: not a port that comes during a wait, not a twin of the same name, not the port that
// takes a chosen one's place in the list while an alert is up.

namespace
{
bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

/** The files that stand for the system's ports: which are unplugged, and the names and units of
    the ports (two pedals of one model are twins: one name, two serial numbers). */
struct PortFiles
{
    explicit PortFiles (const juce::String& unplugged = {}, const juce::String& descriptions = {})
    {
        written = unplugFile.replaceWithText (unplugged) && portsFile.replaceWithText (descriptions);
    }

    std::map<std::string, std::string> environment (std::map<std::string, std::string> more = {}) const
    {
        more["BRELLOMAT_VIRTUAL_UNPLUG"] = unplugFile.getFullPathName().toStdString();
        more["BRELLOMAT_VIRTUAL_PORTS"] = portsFile.getFullPathName().toStdString();
        return more;
    }

    bool unplug (const juce::String& ports) const { return unplugFile.replaceWithText (ports); }

    const TempFolder files;
    const juce::File unplugFile = files.file ("unplugged");
    const juce::File portsFile = files.file ("ports");
    const juce::File record = files.file ("record.json");
    bool written = false;
};

const juce::String twins = "1\tPlinx MIDI 1\t0001\t1-1\t1209:0001\n"
                           "2\tPlinx MIDI 1\t0002\t1-2\t1209:0001\n";

void requireDisplay()
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";
}
} // namespace

// Under --wait the window's pedal is the one the command line names: while it waits, the
// selector does not open and the update button starts nothing, so the port the user would
// pick gets nothing, and the pedal that comes gets the whole image.
TEST (ChosenPedal, WhileTheWindowWaitsNoOtherPortCanBeChosenAndTheOneThatComesGetsItAll)
{
    requireDisplay();
    PortFiles ports ("2\n");
    ASSERT_TRUE (ports.written);
    AppRun run ({ "--autoupdate", "--output", "Virtual Out 2", "--wait", "60", "--report",
                  ports.record.getFullPathName().toStdString() },
                ports.environment());
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    EXPECT_TRUE (clickOutputSelectorShowsNoList (window)) << "the port list opened during the wait";
    pressUpdateButton (window);
    ASSERT_TRUE (ports.unplug ("\n"));

    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (0)) << run.app.standardError();
    EXPECT_TRUE (sameMessages (run.capture.messagesOf (2), builtInImage()));
    EXPECT_FALSE (run.capture.hasFile (1));
    EXPECT_FALSE (run.capture.hasFile (3));

    const auto record = juce::JSON::parse (ports.record);
    ASSERT_EQ (record["pedals"].size(), 1) << ports.record.loadFileAsString();
    EXPECT_EQ (record["pedals"][0]["port"].toString(), "Virtual Out 2");
    EXPECT_EQ (record["pedals"][0]["result"].toString(), "completed");
    EXPECT_EQ ((int) record["pedals"][0]["messagesSent"], (int) run.capture.messagesOf (2).size());
}

// The chosen one of two twins unplugged: the other, there all along, is not the pedal back.
// The chosen one plugged in again is, and it alone gets the update.
TEST (ChosenPedal, OnlyTheChosenTwinIsBackAndGetsTheUpdate)
{
    requireDisplay();
    PortFiles ports ({}, twins);
    ASSERT_TRUE (ports.written);
    AppRun run ({}, ports.environment());
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (pickOutputPort (window, 1)) << "the port list did not show, or stayed open\n" << visibleWindows();
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << run.app.standardError();

    ASSERT_TRUE (ports.unplug ("1\n"));
    ASSERT_TRUE (waitUntil ([&] { return !updateButtonIsGreen (window); })) << run.app.standardError();
    pressUpdateButton (window); // the twin is not the chosen pedal: nothing is sent

    ASSERT_TRUE (ports.unplug ("\n"));
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << run.app.standardError();
    ASSERT_TRUE (pressUpdateButtonUntil (window, [&] { return run.capture.hasFile (1); })) << run.app.standardError();
    ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (1).size() == splitMessages (builtInImage()).size(); }))
        << run.app.standardError();

    EXPECT_TRUE (sameMessages (run.capture.messagesOf (1), builtInImage()));
    EXPECT_FALSE (run.capture.hasFile (2));

    pressCloseButton (window);
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (0));
    EXPECT_FALSE (run.capture.hasFile (2));
}

// The window's unattended pedal is taken from the list as the command line is read: a port
// that goes while an alert is up does not move the id onto the port after it.
TEST (ChosenPedal, TheWindowsUnattendedIdIsBoundBeforeItsAlert)
{
    requireDisplay();
    PortFiles ports;
    ASSERT_TRUE (ports.written);
    AppRun run ({ "--autoupdate", "--outputid", "2", "--file", "nothere.syx" },
                ports.environment ({ { "BRELLOMAT_ALERTS", "" } }));
    const auto alert = waitForWindowNamed ("^File nothere.syx not found$", true);
    ASSERT_FALSE (alert.empty()) << run.app.state();

    ASSERT_TRUE (ports.unplug ("1\n"));
    ASSERT_TRUE (dismissAlert (alert)) << run.app.state();

    ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() == splitMessages (builtInImage()).size(); }))
        << run.app.standardError();
    EXPECT_TRUE (sameMessages (run.capture.messagesOf (2), builtInImage()));
    EXPECT_FALSE (run.capture.hasFile (1));
    EXPECT_FALSE (run.capture.hasFile (3));
    EXPECT_TRUE (run.app.waitForExit (patience).has_value()) << run.app.state();
    EXPECT_FALSE (run.capture.hasFile (3));
}

// No wait can mend a name that several ports there have in theirs: refused at once, before
// any wait, with the ports it could be; nothing sent.
TEST (ChosenPedal, AWaitForAnAmbiguousNameIsRefusedAtOnce)
{
    AppRun run ({ "--autoupdate", "--output", "Virtual", "--wait", "600" }, { { "DISPLAY", "" } });

    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1)) << run.app.standardError();
    const auto report = run.app.standardError();
    EXPECT_TRUE (contains (report, "is in the names of 3 ports")) << report;
    EXPECT_FALSE (contains (report, "waiting up to")) << report;
    EXPECT_FALSE (contains (report, "not there in time")) << report;

    for (int port = 1; port <= 3; ++port)
        EXPECT_FALSE (run.capture.hasFile (port)) << "port " << port;
}
