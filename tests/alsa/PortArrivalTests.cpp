// The real binary and a pedal that arrives after the app started, and goes and comes back, as
// a pedal put in update mode does: the USB-MIDI pedal at the end of the emulated cable
// (UsbPedal), whose port "Plinx MIDI 1" comes with a new sound card each time, and a sequencer
// client of the test's own (SequencerPedal), which comes and goes faster. Needs what the USB
// and the sequencer cases need (scripts/test-alsa.sh).

#include "CaseKit.h"
#include "SequencerPedal.h"
#include "UsbPedal.h"
#include "support/AppProcess.h"
#include "support/Bytes.h"
#include "support/TempFolder.h"
#include "support/Window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace
{
/** A pedal the test plugs in and pulls. */
class PluggablePedal
{
public:
    virtual ~PluggablePedal() = default;

    /** Plugs it in; once true, its port is listed. */
    virtual bool plugIn() = 0;

    /** Pulls it; once true, its port is gone. */
    virtual bool unplug() = 0;

    /** The pedal while it is plugged in, with what it received since it was; else null. */
    virtual const Pedal* pedal() const = 0;

    virtual std::string portName() const = 0;
    virtual std::string problem() const = 0;
};

class UsbPluggable : public PluggablePedal
{
public:
    UsbPluggable()
    {
        if (usb.isReady())
            usb.unplug(); // made plugged in
    }

    bool plugIn() override
    {
        usb.forget();
        return usb.plugIn();
    }

    bool unplug() override { return usb.unplug(); }
    const Pedal* pedal() const override { return usb.isUnplugged() ? nullptr : &usb; }
    std::string portName() const override { return usb.portName(); }
    std::string problem() const override
    {
        return usb.problem() + " (the host's card took " + std::to_string (usb.hostBytesTaken()) +
               " bytes from its output buffer; its output " + (usb.hostOutputIsOpen() ? "open" : "closed") + ")";
    }

private:
    UsbPedal usb;
};

class ClientPluggable : public PluggablePedal
{
public:
    bool plugIn() override
    {
        client = std::make_unique<SequencerPedal> (portName());
        return client->isReady();
    }

    bool unplug() override
    {
        client = nullptr; // its client leaves the sequencer with it
        return true;
    }

    const Pedal* pedal() const override { return client.get(); }
    std::string portName() const override { return "Plinx pedal"; }
    std::string problem() const override { return "no ALSA sequencer here"; }

private:
    std::unique_ptr<SequencerPedal> client;
};

enum class Kind
{
    usb,
    client
};

std::unique_ptr<PluggablePedal> makePedal (Kind kind)
{
    if (kind == Kind::usb)
        return std::make_unique<UsbPluggable>();

    return std::make_unique<ClientPluggable>();
}

/** Every message of the built-in image reached the pedal, whole and in order. */
void expectWholeImage (const Pedal& pedal)
{
    const auto sent = splitMessages (builtInImage());
    ASSERT_TRUE (waitUntil ([&] { return pedal.messages().size() >= sent.size(); })) << whatCame (pedal, sent);
    settle (pedal);
    expectReceived (pedal.messages(), sent, sent.size(), Pace::unchecked);
    EXPECT_EQ (pedal.messages().size(), sent.size());
    EXPECT_EQ (pedal.unfinishedBytes(), 0u);
    EXPECT_EQ (pedal.strayEvents(), 0);
}

class PedalArrival : public testing::TestWithParam<Kind>
{
};

TEST_P (PedalArrival, TheWindowListsAPedalPluggedInAfterItStartedAndChoosesItAgainWhenItIsBack)
{
    auto pluggable = makePedal (GetParam());
    const auto name = pluggable->portName();
    const auto before = listedPorts();
    ASSERT_EQ (before.count (name), 0u);

    AppProcess app ({}, { { "BRELLOMAT_ALERTS", "stderr" } });
    const auto window = waitForMainWindow (app);
    ASSERT_FALSE (window.empty());
    const auto heightBefore = portListHeight (window);
    ASSERT_GT (heightBefore, 0);

    ASSERT_TRUE (pluggable->plugIn()) << pluggable->problem();
    const auto after = listedPorts();
    ASSERT_EQ (after.count (name), 1u) << testing::PrintToString (after);

    // The list grows by the ports that came (the USB pedal's card brings the gadget's port too).
    const auto heightAfter = heightBefore + (int) (after.size() - before.size()) * portListStep();
    int height = heightBefore;
    ASSERT_TRUE (waitUntil ([&] { return (height = portListHeight (window)) == heightAfter; }))
        << "the window's list is " << height << " pixels high, " << heightAfter << " with every port";

    const auto state = [&]
    {
        return "ports now: " + testing::PrintToString (listedPorts()) + ", before the plug-in: " +
               testing::PrintToString (before) + ", after: " + testing::PrintToString (after) + "; " +
               pluggable->problem() + "\nwindows:\n" + visibleWindows() + "\n" + app.state();
    };

    ASSERT_TRUE (pickOutputPort (window, after.at (name)));
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << state();
    ASSERT_TRUE (pressUpdateButtonUntil (window, [&] { return !pluggable->pedal()->messages().empty(); })) << state();
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (*pluggable->pedal()));

    // Pulled: the window turns red; plugged back in, a new device of the same name, it is
    // chosen again, and sends nothing until update is pressed.
    ASSERT_TRUE (pluggable->unplug()) << pluggable->problem();
    ASSERT_TRUE (waitUntil ([&] { return !updateButtonIsGreen (window); })) << "the window kept the pulled pedal";
    ASSERT_TRUE (pluggable->plugIn()) << pluggable->problem();
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << "the pedal back was not chosen";
    EXPECT_TRUE (pluggable->pedal()->messages().empty());

    ASSERT_TRUE (pressUpdateButtonUntil (window, [&] { return !pluggable->pedal()->messages().empty(); })) << state();
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (*pluggable->pedal()));

    EXPECT_EQ (app.standardError().find ("alert"), std::string::npos) << app.standardError();
    EXPECT_EQ (lineWith (app.standardError(), "ALSA lib"), "") << app.standardError();
    pressCloseButton (window);
    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (0)) << app.state();
}

TEST_P (PedalArrival, WaitWithoutAWindowUpdatesThePedalOnceItIsPluggedIn)
{
    auto pluggable = makePedal (GetParam());
    const auto name = pluggable->portName();
    AppProcess app ({ "--autoupdate", "--output", name, "--wait", "600" }, { { "DISPLAY", "" } });

    const auto waiting = "Brellomat: waiting up to 600 s for the port \"" + name + "\"";
    ASSERT_TRUE (waitUntil ([&] { return app.standardError().find (waiting) != std::string::npos; }))
        << app.standardError();
    ASSERT_TRUE (pluggable->plugIn()) << pluggable->problem();

    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (0)) << app.standardError();
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (*pluggable->pedal()));
    EXPECT_NE (app.standardError().find ("Update completed"), std::string::npos) << app.standardError();
    EXPECT_EQ (lineWith (app.standardError(), "ALSA lib"), "") << app.standardError();
}

TEST_P (PedalArrival, WaitEndsWithNothingSentWhenNoPedalCameInTime)
{
    auto pluggable = makePedal (GetParam());
    AppProcess app ({ "--autoupdate", "--output", pluggable->portName(), "--wait", "3" }, { { "DISPLAY", "" } });

    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (1)) << app.standardError();
    EXPECT_NE (lineWith (app.standardError(), "not there in time"), "") << app.standardError();
    EXPECT_NE (lineWith (app.standardError(), "nothing sent"), "") << app.standardError();

    // Plugged in now, it gets nothing from the run that ended.
    ASSERT_TRUE (pluggable->plugIn()) << pluggable->problem();
    settle (*pluggable->pedal());
    EXPECT_TRUE (pluggable->pedal()->messages().empty());
}

/** The report's lines that hold these words. */
int linesWith (const std::string& report, const std::string& words)
{
    int count = 0;

    for (const auto& line : juce::StringArray::fromLines (juce::String (report)))
        if (line.contains (juce::String (words)))
            ++count;

    return count;
}

TEST_P (PedalArrival, TheStationUpdatesThePedalEachTimeItIsPluggedIn)
{
    // Three plug-ins in a row, every byte checked at the pedal each time; SIGTERM between
    // pedals ends the station with status 0, the table and a record of three.
    auto pluggable = makePedal (GetParam());
    const auto name = pluggable->portName();
    const TempFolder files;
    const auto record = files.file ("station.json");
    AppProcess app ({ "--autoupdate", "--watch", "--output-all", name, "--report", record.getFullPathName().toStdString() },
                    { { "DISPLAY", "" } });
    ASSERT_TRUE (waitUntil ([&] { return linesWith (app.standardError(), "Brellomat: station:") == 1; }))
        << app.standardError();

    for (int plugIn = 1; plugIn <= 3; ++plugIn)
    {
        SCOPED_TRACE ("plug-in " + std::to_string (plugIn));
        ASSERT_TRUE (pluggable->plugIn()) << pluggable->problem();
        ASSERT_NO_FATAL_FAILURE (expectWholeImage (*pluggable->pedal()));
        ASSERT_TRUE (waitUntil ([&] { return linesWith (app.standardError(), "Update completed") == plugIn; }))
            << app.standardError();

        // The record so far holds every pedal done.
        ASSERT_TRUE (waitUntil ([&] { return juce::JSON::parse (record)["pedals"].size() == plugIn; }))
            << record.loadFileAsString();

        ASSERT_TRUE (pluggable->unplug()) << pluggable->problem();
        ASSERT_TRUE (waitUntil ([&] { return linesWith (app.standardError(), ": unplugged") == plugIn; }))
            << app.standardError();
    }

    app.signal (SIGTERM);
    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (0)) << app.standardError();
    EXPECT_EQ (linesWith (app.standardError(), "Brellomat: SIGTERM ended the station"), 1) << app.standardError();
    EXPECT_EQ (linesWith (app.standardError(), "Brellomat: 3 pedals: 3 completed"), 1) << app.standardError();
    EXPECT_EQ (lineWith (app.standardError(), "ALSA lib"), "") << app.standardError();

    const auto json = juce::JSON::parse (record);
    EXPECT_EQ (json["form"].toString(), "station");
    EXPECT_EQ ((int) json["exitStatus"], 0);
    ASSERT_EQ (json["pedals"].size(), 3);

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (json["pedals"][k]["port"].toString(), juce::String (name));
        EXPECT_EQ (json["pedals"][k]["result"].toString(), "completed");
        EXPECT_EQ ((int) json["pedals"][k]["messagesSent"], 297);
    }
}

TEST_P (PedalArrival, SigtermDuringAStationsUpdateEndsItAfterTheMessageInProgress)
{
    auto pluggable = makePedal (GetParam());
    AppProcess app ({ "--autoupdate", "--watch", "--output-all", pluggable->portName() }, { { "DISPLAY", "" } });
    ASSERT_TRUE (waitUntil ([&] { return linesWith (app.standardError(), "Brellomat: station:") == 1; }))
        << app.standardError();

    ASSERT_TRUE (pluggable->plugIn()) << pluggable->problem();
    const auto& pedal = *pluggable->pedal();
    ASSERT_TRUE (waitUntil ([&] { return pedal.messages().size() >= 20; })) << app.standardError();
    app.signal (SIGTERM);

    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (128 + SIGTERM)) << app.standardError();
    settle (pedal);
    const auto sent = splitMessages (builtInImage());
    ASSERT_LT (pedal.messages().size(), sent.size());
    expectReceived (pedal.messages(), sent, pedal.messages().size(), Pace::unchecked);
    EXPECT_EQ (pedal.unfinishedBytes(), 0u);
    EXPECT_EQ (linesWith (app.standardError(), ": interrupted by SIGTERM after " + std::to_string (pedal.messages().size()) +
                                                   " of 297 messages, each sent whole; nothing more was sent"),
               1)
        << app.standardError();
}

INSTANTIATE_TEST_SUITE_P (Pedals, PedalArrival, testing::Values (Kind::usb, Kind::client),
                          [] (const testing::TestParamInfo<Kind>& param)
                          { return std::string (param.param == Kind::usb ? "UsbPedal" : "SequencerClient"); });
} // namespace
