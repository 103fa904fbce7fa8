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
    std::string problem() const override { return usb.problem(); }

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

    ASSERT_TRUE (pickOutputPort (window, after.at (name)));
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << app.standardError();
    ASSERT_TRUE (pressUpdateButtonUntil (window, [&] { return !pluggable->pedal()->messages().empty(); }));
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (*pluggable->pedal()));

    // Pulled: the window turns red; plugged back in, a new device of the same name, it is
    // chosen again, and sends nothing until update is pressed.
    ASSERT_TRUE (pluggable->unplug()) << pluggable->problem();
    ASSERT_TRUE (waitUntil ([&] { return !updateButtonIsGreen (window); })) << "the window kept the pulled pedal";
    ASSERT_TRUE (pluggable->plugIn()) << pluggable->problem();
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << "the pedal back was not chosen";
    EXPECT_TRUE (pluggable->pedal()->messages().empty());

    ASSERT_TRUE (pressUpdateButtonUntil (window, [&] { return !pluggable->pedal()->messages().empty(); }));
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

INSTANTIATE_TEST_SUITE_P (Pedals, PedalArrival, testing::Values (Kind::usb, Kind::client),
                          [] (const testing::TestParamInfo<Kind>& param)
                          { return std::string (param.param == Kind::usb ? "UsbPedal" : "SequencerClient"); });
} // namespace
