// The real binary against the kernel's ALSA sequencer: the app finds the pedals through
// JUCE's ALSA ports as it would find a USB-MIDI pedal. Needs /dev/snd/seq, the virtual MIDI
// card (snd-virmidi, two ports) and an X display; scripts/test-alsa.sh gives all three, and
// Brellomat.exe with a Wine prefix for the Windows program (BRELLOMAT_WINDOWS_APP).

#include "CardPedal.h"
#include "CaseKit.h"
#include "SequencerPedal.h"
#include "support/AppProcess.h"
#include "support/Bytes.h"
#include "support/TempFolder.h"
#include "support/Window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>

namespace
{
/** The lengths, over and over: enough messages that a pause a little short shows. */
std::vector<size_t> repeated (const std::vector<size_t>& lengths, size_t times)
{
    std::vector<size_t> all;

    for (size_t t = 0; t < times; ++t)
        all.insert (all.end(), lengths.begin(), lengths.end());

    return all;
}

enum class Outcome
{
    completes, ///< every message reaches the pedal; the app exits 0 by itself
    stopsWhenUnplugged, ///< the messages up to the unplugging; the app stays open, SIGINT gives 1
    noDevice ///< the alert, nothing sent; the app stays open, SIGINT gives 1
};

enum class Kind
{
    card, ///< the ports of the virtual MIDI card, whose times are the kernel's
    client ///< sequencer clients of the test's own, which it can unplug
};

struct Case
{
    const char* name;
    Kind kind; ///< the two pedals
    int target; ///< which of them gets the update (0 or 1); -1 for none
    std::vector<size_t> lengths; ///< the messages of a --file image; empty for the built-in one
    int unplugAfter; ///< messages after which the target is unplugged; 0 never
    Outcome outcome;
    Form form = Form::window;
};

const Case cases[] = {
    { "BuiltInImageToTheSecondPedal", Kind::card, 1, {}, 0, Outcome::completes },
    { "FileAtItsOwnPace", Kind::card, 0, repeated ({ 9, 10, 11, 12, 15, 17, 18, 160, 162, 300 }, 12), 0,
      Outcome::completes },
    { "BuiltInImageToAClientPedal", Kind::client, 0, {}, 0, Outcome::completes },
    { "UnpluggedMidUpdate", Kind::client, 1, {}, 40, Outcome::stopsWhenUnplugged },
    { "UnpluggedAfterTheFirstMessageOfAFile", Kind::client, 0, { 160, 160, 160, 9 }, 1, Outcome::stopsWhenUnplugged },
    { "UnpluggedDuringTheLastPause", Kind::client, 0, {}, 297, Outcome::stopsWhenUnplugged },
    { "NoPedalUnderTheId", Kind::card, -1, {}, 0, Outcome::noDevice },
    { "ByNameWithoutADisplay", Kind::card, 1, {}, 0, Outcome::completes, Form::noDisplay },
    // JUCE's Windows output sends SysEx with midiOutLongMsg, a path of its own.
    { "TheWindowsProgramUnderWine", Kind::card, 1, {}, 0, Outcome::completes, Form::windowsUnderWine },
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

class SequencerUpdate : public testing::TestWithParam<Case>
{
};

TEST_P (SequencerUpdate, ReachesOnlyThePedalAskedFor)
{
    const auto& c = GetParam();
    const bool fromFile = !c.lengths.empty();
    const auto image = fromFile ? sysexImage (c.lengths) : builtInImage();
    const auto sent = splitMessages (image);

    if (!fromFile)
    {
        ASSERT_EQ (sent.size(), 297u) << "the built-in image";
    }

    std::vector<std::unique_ptr<Pedal>> pedals;
    SequencerPedal* unpluggable = nullptr;

    for (int k = 0; k < 2; ++k)
    {
        if (c.kind == Kind::card)
        {
            pedals.push_back (std::make_unique<CardPedal> (0, k));
        }
        else
        {
            auto pedal = std::make_unique<SequencerPedal> ("Plinx pedal " + std::to_string (k + 1),
                                                           k == c.target ? c.unplugAfter : 0);
            if (k == c.target)
                unpluggable = pedal.get();

            pedals.push_back (std::move (pedal));
        }

        ASSERT_TRUE (pedals.back()->isReady()) << "no ALSA sequencer or virtual MIDI card here";
    }

    const auto program = c.form == Form::windowsUnderWine ? windowsProgram() : Program {};
    ASSERT_FALSE (program.binary.empty()) << "BRELLOMAT_WINDOWS_APP names no Brellomat.exe";
    const WineEndsWithTheCase wineEnds { c.form == Form::windowsUnderWine };

    const auto ports = listedPorts (program);

    for (const auto& pedal : pedals)
        ASSERT_EQ (ports.count (pedal->portName()), 1u)
            << pedal->portName() << " among " << testing::PrintToString (ports);

    const auto outputId = c.target >= 0 ? ports.at (pedals[(size_t) c.target]->portName()) : (int) ports.size() + 1;
    // Times only the card's pedals have from the kernel.
    const auto pace = c.kind == Kind::client ? Pace::unchecked : fromFile ? Pace::normal : Pace::full;

    std::vector<std::string> arguments { "--autoupdate" };
    std::map<std::string, std::string> environment { { "BRELLOMAT_ALERTS", "stderr" } };

    if (c.form == Form::noDisplay)
    {
        arguments.insert (arguments.end(), { "--output", pedals[(size_t) c.target]->portName() });
        environment["DISPLAY"] = ""; // removed
    }
    else
    {
        arguments.insert (arguments.end(), { "--outputid", std::to_string (outputId) });
    }

    const TempFolder files;
    const auto file = files.file ("sequencer.syx");

    if (fromFile)
    {
        ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));
        arguments.insert (arguments.end(), { "--file", file.getFullPathName().toStdString() });
    }

    AppProcess app (arguments, environment, {}, program.launcher, program.binary);

    switch (c.outcome)
    {
        case Outcome::completes:
            // Generous: the guest runs without hardware acceleration.
            ASSERT_EQ (app.waitForExit (patience), 0) << app.standardError();
            expectReceived (pedals[(size_t) c.target]->messages(), sent, sent.size(), pace);

            if (c.form == Form::noDisplay)
            {
                EXPECT_NE (app.standardError().find ("Update completed"), std::string::npos) << app.standardError();
            }
            break;

        case Outcome::stopsWhenUnplugged:
        {
            ASSERT_NE (unpluggable, nullptr);
            auto& pedal = *unpluggable;
            ASSERT_TRUE (waitUntil ([&] { return pedal.isUnplugged(); })) << app.standardError();
            // Had the upload gone on without the pedal, it would have completed and quit well
            // within this time; the app must stay open instead. Timed, as staying open has
            // no end to wait for: a slow machine can only let a fault through here.
            EXPECT_FALSE (app.waitForExit (30000)) << "the app quit by itself after the pedal went";
            app.signal (SIGINT);
            EXPECT_EQ (app.waitForExit (patience), 1);

            // A message already on its way as the port went may still have arrived; the app
            // looks for the pedal before each message and after the last pause.
            const auto received = pedal.messages();
            ASSERT_LE (received.size(), sent.size());
            expectReceived (received, sent, std::min (received.size(), (size_t) c.unplugAfter + 1), pace);
            break;
        }

        case Outcome::noDevice:
            ASSERT_TRUE (waitUntil (
                [&] { return app.standardError().find ("Please select an output device:") != std::string::npos; }))
                << app.standardError();
            // Timed, as staying open has no end to wait for: a slow machine can only let a
            // fault through here.
            EXPECT_FALSE (app.waitForExit (5000)) << "the app quit by itself without a pedal";
            app.signal (SIGINT);
            EXPECT_EQ (app.waitForExit (patience), 1);
            break;
    }

    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ (pedals[(size_t) k]->strayEvents(), 0) << "pedal " << k + 1;

        if (k != c.target)
        {
            EXPECT_TRUE (pedals[(size_t) k]->messages().empty()) << "pedal " << k + 1 << " was sent to";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Pedals, SequencerUpdate, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<Case>& param) { return std::string (param.param.name); });

struct StopSignal
{
    const char* name;
    int number;
};

const StopSignal stopSignals[] = { { "Sigterm", SIGTERM }, { "Sigint", SIGINT }, { "Sighup", SIGHUP } };

void PrintTo (const StopSignal& s, std::ostream* os)
{
    *os << s.name;
}

class StopSignalMidMessage : public testing::TestWithParam<StopSignal>
{
};

// The card's port by name, without a display: the app's whole message is one event of the
// sequencer, which the card turns into bytes for its raw MIDI device; the pedal reads them a
// buffer at a time, so the signal comes with the second message in the card's buffer and in
// its reader's hands, before its end has been read.
TEST_P (StopSignalMidMessage, TheMessageOnItsWayArrivesWholeAndNothingAfterIt)
{
    CardPedal pedal (0, 1);
    ASSERT_TRUE (pedal.isReady()) << "no virtual MIDI card here";

    const auto image = sysexImage (bigSecondMessage);
    const auto sent = splitMessages (image);
    const TempFolder files;
    const auto file = files.file ("card.syx");
    const auto record = files.file ("record.json");
    ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));

    // --report before --file, whose path is the rest of the line.
    AppProcess app ({ "--autoupdate", "--output", pedal.portName(), "--report", record.getFullPathName().toStdString(),
                      "--file", file.getFullPathName().toStdString() },
                    { { "BRELLOMAT_ALERTS", "stderr" }, { "DISPLAY", "" } });

    expectStoppedMidMessage (app, pedal, sent, GetParam().number, record, Pace::normal,
                             [&] { return whatCame (pedal, sent); });
    EXPECT_EQ (pedal.strayEvents(), 0) << whatCame (pedal, sent);
    EXPECT_EQ (lineWith (app.standardError(), "ALSA lib"), "") << app.standardError();
}

INSTANTIATE_TEST_SUITE_P (CardPedal, StopSignalMidMessage, testing::ValuesIn (stopSignals),
                          [] (const testing::TestParamInfo<StopSignal>& param)
                          { return std::string (param.param.name); });

TEST (SequencerPorts, AnUnpluggedPedalLeavesTheList)
{
    auto first = std::make_unique<SequencerPedal> ("Plinx pedal 1");
    SequencerPedal second ("Plinx pedal 2");
    ASSERT_TRUE (first->isReady() && second.isReady()) << "no ALSA sequencer here";

    const auto before = listedPorts();
    ASSERT_EQ (before.count ("Plinx pedal 1"), 1u);
    ASSERT_EQ (before.count ("Plinx pedal 2"), 1u);
    EXPECT_NE (before.at ("Plinx pedal 1"), before.at ("Plinx pedal 2"));

    first.reset();
    const auto after = listedPorts();
    EXPECT_EQ (after.count ("Plinx pedal 1"), 0u);
    EXPECT_EQ (after.count ("Plinx pedal 2"), 1u);
}

/** The user picks a port; then the system's ports change, and the window's list follows them:
    the chosen port stays chosen by its device, wherever it now stands, and one that goes is let
    go, never replaced by the port that takes its place. */
struct PortChange
{
    const char* name;
    std::vector<std::string> placeholders; ///< plugged in and out again before the app starts
    std::vector<std::string> atStart; ///< the pedals there as the app starts
    std::vector<std::string> unplugged; ///< after the pick
    std::vector<std::string> pluggedIn; ///< after those went, taking the lowest free numbers
    std::string chosen; ///< the name picked, at its place in the list
    std::string nowUnderItsId; ///< which port has the chosen one's id after the change
    bool reachesChosen; ///< else nothing may be sent until another port is picked
};

const PortChange portChanges[] = {
    { "AnEarlierPedalUnplugged",
      {},
      { "Plinx pedal 1", "Plinx pedal 2", "Plinx pedal 3" },
      { "Plinx pedal 1" },
      {},
      "Plinx pedal 2",
      "Plinx pedal 3",
      true },
    { "APedalPluggedInAtTheTop",
      { "Spare 1", "Spare 2", "Spare 3", "Spare 4" },
      { "Plinx pedal 1", "Plinx pedal 2" },
      {},
      { "Other device" },
      "Plinx pedal 1",
      "Other device",
      true },
    { "TheChosenPedalReplaced",
      {},
      { "Plinx pedal 1", "Plinx pedal 2" },
      { "Plinx pedal 2" },
      { "Other device" },
      "Plinx pedal 2",
      "Other device",
      false },
};

void PrintTo (const PortChange& c, std::ostream* os)
{
    *os << c.name;
}

/** The name listed under an id, or "" for none. */
std::string nameUnder (const std::map<std::string, int>& ports, int id)
{
    for (const auto& [name, portId] : ports)
        if (portId == id)
            return name;

    return {};
}

class PortChangeAfterTheChoice : public testing::TestWithParam<PortChange>
{
};

TEST_P (PortChangeAfterTheChoice, FirmwareGoesToThePortPickedOrNowhere)
{
    const auto& c = GetParam();
    const auto sent = splitMessages (builtInImage());
    ASSERT_EQ (sent.size(), 297u);

    std::map<std::string, std::unique_ptr<SequencerPedal>> pedals;
    const auto plugIn = [&] (const std::string& name)
    {
        pedals[name] = std::make_unique<SequencerPedal> (name);
        ASSERT_TRUE (pedals[name]->isReady()) << "no ALSA sequencer here";
    };

    // Placeholders leave free client numbers below the pedals, which the sequencer gives to
    // whoever comes next: the app's own clients (its watch of the ports, JUCE's) take some.
    for (const auto& name : c.placeholders)
        ASSERT_NO_FATAL_FAILURE (plugIn (name));
    for (const auto& name : c.atStart)
        ASSERT_NO_FATAL_FAILURE (plugIn (name));
    for (const auto& name : c.placeholders)
        pedals.erase (name);

    const auto before = listedPorts();
    ASSERT_EQ (before.count (c.chosen), 1u);
    const auto chosenId = before.at (c.chosen);

    AppProcess app ({}, { { "BRELLOMAT_ALERTS", "stderr" } });
    const auto window = waitForMainWindow (app);
    ASSERT_FALSE (window.empty());

    // A pick is made sure of: the app received the click on the selector and the list the
    // click on the port (support/Window.cpp), so one pick decides whether a port opens.
    const auto screen = [&]
    {
        return "windows:\n" + visibleWindows() + "\nbusiest processes:\n" +
               runCommand ("ps -eo pcpu,etime,args --sort=-pcpu | head -n 6") + "\n" + app.standardError();
    };
    const auto pickAndOpen = [&] (int port)
    { return pickOutputPort (window, port) && waitUntil ([&] { return updateButtonIsGreen (window); }); };

    const auto anySent = [&]
    {
        for (const auto& [name, pedal] : pedals)
            if (!pedal->messages().empty())
                return true;
        return false;
    };

    ASSERT_TRUE (pickAndOpen (chosenId)) << "no port opened\n" << screen();

    for (const auto& name : c.unplugged)
        pedals.erase (name);
    for (const auto& name : c.pluggedIn)
        ASSERT_NO_FATAL_FAILURE (plugIn (name));

    // What makes the case: the id the chosen port had names another one now.
    ASSERT_EQ (nameUnder (listedPorts(), chosenId), c.nowUnderItsId);

    auto* reached = c.reachesChosen ? pedals.at (c.chosen).get() : nullptr;

    if (reached != nullptr)
    {
        // Time for the window's list to follow the change (the sequencer announces it) before
        // the press; the chosen port stays open all along.
        juce::Thread::sleep (2500);
        EXPECT_TRUE (updateButtonIsGreen (window)) << screen();
        ASSERT_TRUE (pressUpdateButtonUntil (window, anySent)) << "the update did not start";
    }
    else
    {
        // The chosen port went: the window lets it go, at the look that also brings its list up
        // to the ports there are now, and the update button does nothing.
        ASSERT_TRUE (waitUntil ([&] { return !updateButtonIsGreen (window); })) << "the pulled port stayed chosen\n"
                                                                                << screen();
        ASSERT_TRUE (pressUpdateButton (window));

        // The app has handled the press once it has handled a later click, the help button's.
        ASSERT_TRUE (pressHelpButton (window));
        const auto help = waitForWindowNamed ("^Firmware Update Help$", true);
        ASSERT_FALSE (help.empty()) << screen();
        ASSERT_TRUE (pressHelpCloseButton (help));
        ASSERT_TRUE (waitUntil ([] { return windowsNamed ("^Firmware Update Help$", true).empty(); }));
        EXPECT_FALSE (anySent()) << "sent after the chosen port went";

        // A port still there, picked at its place in the list as it is now, gets the update.
        reached = pedals.at (c.atStart.front()).get();
        ASSERT_TRUE (pickAndOpen (listedPorts().at (c.atStart.front()))) << "no port opened\n" << screen();
        ASSERT_TRUE (pressUpdateButtonUntil (window, anySent)) << "the update did not start";
    }

    const auto receivedCounts = [&]
    {
        std::string counts;
        for (const auto& [name, pedal] : pedals)
            counts += name + ": " + std::to_string (pedal->messages().size()) + " messages\n";
        return counts;
    };

    ASSERT_TRUE (waitUntil ([&] { return reached->messages().size() >= sent.size(); }))
        << receivedCounts() << app.standardError();
    expectReceived (reached->messages(), sent, sent.size(), Pace::unchecked);

    for (const auto& [name, pedal] : pedals)
    {
        EXPECT_EQ (pedal->strayEvents(), 0) << name;

        if (pedal.get() != reached)
        {
            EXPECT_TRUE (pedal->messages().empty()) << name << " was sent to";
        }
    }

    EXPECT_EQ (app.standardError().find ("alert"), std::string::npos) << app.standardError();
    pressCloseButton (window);
    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (0))
        << (isViewable (window) ? "the window stayed; " : "the window went; ") << app.state();
}

INSTANTIATE_TEST_SUITE_P (Pedals, PortChangeAfterTheChoice, testing::ValuesIn (portChanges),
                          [] (const testing::TestParamInfo<PortChange>& param)
                          { return std::string (param.param.name); });
} // namespace
