// The real binary and a USB-MIDI pedal at the end of an emulated cable (UsbPedal), which the
// app finds as on a desktop: "Plinx MIDI 1", the sequencer's port for the host's sound card.
// A program that sends to that port goes through the sequencer's bridge to the card, which
// copies each event into the card's raw MIDI buffer (4,096 bytes) and drops what does not fit,
// saying so only in the kernel's log; what crosses the cable is read on the pedal's side.
// Needs the guest of scripts/test-alsa.sh (dummy_hcd, libcomposite with usb_f_midi,
// snd-usb-audio, snd-seq-midi, configfs) and an X display, and for the Windows program what
// the other cases need.

#include "CaseKit.h"
#include "UsbPedal.h"
#include "support/AppProcess.h"
#include "support/Bytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace
{
enum class Expect
{
    completes, ///< every message whole and in order; the app exits 0 by itself
    /** The cable pulled after unplugAfter whole messages: without a window "Update failed"
        and status 1 by itself, in the window the app left open (SIGINT gives 1); the pedal
        got the image's first messages, whole. */
    stopsWhenUnplugged,
    /** Another program holds the port: status 1 with a line that says so, nothing sent. */
    refusedAsInUse,
    /** Without a window, stopSignal comes while the image's second message is on its way to
        the pedal: that message arrives whole and nothing after it; status 128 + the signal,
        and the last line and the record say the update was interrupted after 2 messages. */
    stopsOnSignal
};

struct Run
{
    Form form;
    std::vector<size_t> lengths; ///< the messages of a --file image; empty for the built-in one
    Expect expect = Expect::completes;
    int unplugAfter = 0; ///< with stopsWhenUnplugged
    bool portHeld = false; ///< another program's client is connected to the pedal's port meanwhile
    int stopSignal = 0; ///< with stopsOnSignal
};

struct UsbCase
{
    const char* name;
    std::vector<Run> runs; ///< one after the other on the same pedal, plugged in again after an unplugging
};

// The card's raw MIDI buffer holds 4,096 bytes: files with messages around and well above it,
// which the app writes to the card's raw MIDI device, waiting for room: every one arrives.
const UsbCase usbCases[] = {
    { "BuiltInImageInTheWindow", { { Form::window, {} } } },
    { "LargeMessagesWithoutADisplay", { { Form::noDisplay, { 2000, 3000, 4000, 5000, 9 } } } },
    { "LargerMessagesInTheWindow", { { Form::window, { 1000, 4096, 16000, 30000, 9 } } } },
    { "MixedMessagesWithoutADisplay", { { Form::noDisplay, { 9, 160, 4095, 300, 6000, 9, 4097, 160, 20000, 12 } } } },
    // A stop signal while a message of many times the card's buffer is on its way.
    { "SigtermMidMessageWithoutADisplay",
      { { Form::noDisplay, bigSecondMessage, Expect::stopsOnSignal, 0, false, SIGTERM } } },
    { "SigintMidMessageWithoutADisplay",
      { { Form::noDisplay, bigSecondMessage, Expect::stopsOnSignal, 0, false, SIGINT } } },
    { "UnpluggedMidUpdateInTheWindowThenAgain",
      { { Form::window, {}, Expect::stopsWhenUnplugged, 40 }, { Form::window, {} } } },
    { "UnpluggedMidUpdateWithoutADisplayThenAgain",
      { { Form::noDisplay, {}, Expect::stopsWhenUnplugged, 40 }, { Form::noDisplay, {} } } },
    { "ThreeUpdatesInARow", { { Form::noDisplay, {} }, { Form::noDisplay, {} }, { Form::noDisplay, {} } } },
    // Refused while another program holds the port, and sent once it has let go.
    { "PortInUseByAnotherProgram",
      { { Form::noDisplay, {}, Expect::refusedAsInUse, 0, true }, { Form::noDisplay, {} } } },
    // JUCE's Windows output, through Wine's MIDI (winmm): a sequencer client too, whose
    // events take the same bridge, which cuts and drops large messages for it as for any
    // client (tried by hand: of a 16,000- and a 30,000-byte message the pedal got the first
    // 4,095 bytes each, and the program reported the update completed), so the built-in image
    // only. Without a window: in its window, with the USB device there, the program crashed
    // in JUCE's display code before sending anything whenever Wine's Direct3D found no GL
    // context on the guest's display.
    { "TheWindowsProgramUnderWine", { { Form::windowsUnderWineWithoutAWindow, {} } } },
};

void PrintTo (const UsbCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const overrunLine = "MIDI output buffer overrun";

/** How many times the bridge has logged an event dropped for want of room, since boot. */
int bridgeOverruns()
{
    return std::atoi (runCommand (std::string ("dmesg | grep -c '") + overrunLine + "'").c_str());
}

/** What came, for failure messages and the log: the messages and leftovers, the host card's
    count and the bridge's drops. */
std::string whatCame (const UsbPedal& pedal, const Messages& sent, int overrunsBefore)
{
    return whatCame (static_cast<const Pedal&> (pedal), sent) + "; the host's card took " +
           std::to_string (pedal.hostBytesTaken()) + " bytes from its output buffer (-1: card gone)" +
           "; the kernel logged \"seq_midi: " + overrunLine + "\" " +
           std::to_string (bridgeOverruns() - overrunsBefore) + " times during the run";
}

/** The gaps between the messages' first bytes at the pedal, by the kernel's stamps: min,
    median and max in milliseconds. Under emulation the controller bunches the transfers. */
std::string deviceGaps (const std::vector<Pedal::Message>& received)
{
    if (received.size() < 2)
        return "no gaps (fewer than two messages)";

    std::vector<double> gaps;

    for (size_t i = 1; i < received.size(); ++i)
        gaps.push_back ((double) (received[i].nanoseconds - received[i - 1].nanoseconds) / 1e6);

    std::sort (gaps.begin(), gaps.end());
    char text[160];
    std::snprintf (text, sizeof (text), "%zu gaps at the device: min %.1f ms, median %.1f ms, max %.1f ms", gaps.size(),
                   gaps.front(), gaps[gaps.size() / 2], gaps.back());
    return text;
}

/** One run of the app against the pedal, judged by what the run expects. */
void update (UsbPedal& pedal, const Run& run, size_t number, size_t runs)
{
    const auto label = "run " + std::to_string (number) + " of " + std::to_string (runs);
    SCOPED_TRACE (label);

    if (pedal.isUnplugged())
    {
        ASSERT_TRUE (pedal.plugIn()) << pedal.problem();
    }

    const bool fromFile = !run.lengths.empty();
    const auto image = fromFile ? sysexImage (run.lengths) : builtInImage();
    const auto sent = splitMessages (image);

    const bool underWine = run.form == Form::windowsUnderWine || run.form == Form::windowsUnderWineWithoutAWindow;
    const auto program = underWine ? windowsProgram() : Program {};
    ASSERT_FALSE (program.binary.empty()) << "BRELLOMAT_WINDOWS_APP names no Brellomat.exe";
    const WineEndsWithTheCase wineEnds { underWine };

    // The gadget's own card has a port too, which the app may list: it must be another one.
    // Wine is slow to start in the guest (a minute or more): the Windows program is given the
    // port by name, which Wine's name for it ("Plinx - Plinx MIDI 1") contains, and not
    // listed first.
    int outputId = 0;

    if (!underWine)
    {
        const auto ports = listedPorts (program);
        ASSERT_EQ (ports.count (pedal.portName()), 1u)
            << pedal.portName() << " among " << testing::PrintToString (ports);
        outputId = ports.at (pedal.portName());
    }

    for (const auto& gadgetPort : pedal.gadgetPortNames())
        ASSERT_EQ (pedal.portName().find (gadgetPort), std::string::npos) << "the gadget's own port " << gadgetPort;

    // As a DAW or a2jmidid holds the pedal's port: the bridge keeps the card's output open.
    std::unique_ptr<PortSubscriber> holder;

    if (run.portHeld)
    {
        const auto port = pedal.hostPort();
        ASSERT_TRUE (port.has_value());
        holder = std::make_unique<PortSubscriber> ("Another program", *port);
        ASSERT_TRUE (holder->isConnected()) << "no connection to " << pedal.portName();
        ASSERT_TRUE (waitUntil ([&] { return pedal.hostOutputIsOpen(); }))
            << "the bridge does not hold the card's raw MIDI output";
    }

    pedal.forget();
    pedal.unplugAfter (run.unplugAfter);

    std::vector<std::string> arguments { "--autoupdate" };
    std::map<std::string, std::string> environment { { "BRELLOMAT_ALERTS", "stderr" } };

    if (run.form == Form::window)
    {
        arguments.insert (arguments.end(), { "--outputid", std::to_string (outputId) });
    }
    else
    {
        arguments.insert (arguments.end(), { "--output", pedal.portName() });
    }

    if (run.form == Form::noDisplay)
        environment["DISPLAY"] = ""; // removed

    if (run.form == Form::windowsUnderWineWithoutAWindow)
        arguments.push_back ("--no-window"); // Wine itself needs the display

    const TempFolder files;
    const auto file = files.file ("usb.syx");

    // Before --file, whose path is the rest of the line.
    const auto record = files.file ("record.json");

    if (run.expect == Expect::stopsOnSignal)
        arguments.insert (arguments.end(), { "--report", record.getFullPathName().toStdString() });

    if (fromFile)
    {
        ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));
        arguments.insert (arguments.end(), { "--file", file.getFullPathName().toStdString() });
    }

    const auto overruns = bridgeOverruns();
    const auto started = std::chrono::steady_clock::now();
    AppProcess app (arguments, environment, {}, program.launcher, program.binary);
    std::optional<int> status;
    const bool windowless = run.form == Form::noDisplay || run.form == Form::windowsUnderWineWithoutAWindow;

    switch (run.expect)
    {
        case Expect::completes:
        {
            // Generous: the guest runs without hardware acceleration.
            status = app.waitForExit (patience);
            settle (pedal);
            ASSERT_EQ (status, std::optional<int> (0)) << whatCame (pedal, sent, overruns) << "\n"
                                                       << app.standardError();
            expectReceived (pedal.messages(), sent, sent.size(), Pace::unchecked);
            EXPECT_EQ (pedal.unfinishedBytes(), 0u);

            if (windowless)
            {
                EXPECT_NE (app.standardError().find ("Update completed"), std::string::npos) << app.standardError();
            }
            break;
        }

        case Expect::stopsWhenUnplugged:
        {
            ASSERT_TRUE (waitUntil ([&] { return pedal.isUnplugged(); })) << app.standardError();

            if (windowless)
            {
                status = app.waitForExit (patience);
                EXPECT_EQ (status, std::optional<int> (1)) << app.standardError();
                EXPECT_NE (app.standardError().find ("Update failed"), std::string::npos) << app.standardError();
            }
            else
            {
                // Had the upload gone on without the pedal, it would have completed and quit well
                // within this time; the app must stay open instead. Timed, as staying open has
                // no end to wait for: a slow machine can only let a fault through here.
                EXPECT_FALSE (app.waitForExit (15000)) << "the app quit by itself after the pedal went";
                app.signal (SIGINT);
                EXPECT_EQ (app.waitForExit (patience), std::optional<int> (1));
            }

            // What came before the cable went out; a message the app sent while it was being
            // pulled may have reached the pedal before the reader stopped, or partly.
            const auto received = pedal.messages();
            ASSERT_GE (received.size(), (size_t) run.unplugAfter);
            expectReceived (received, sent, std::min (received.size(), (size_t) run.unplugAfter + 1), Pace::unchecked);
            break;
        }

        case Expect::refusedAsInUse:
        {
            status = app.waitForExit (patience);
            settle (pedal);
            EXPECT_EQ (status, std::optional<int> (1)) << whatCame (pedal, sent, overruns) << "\n"
                                                       << app.standardError();
            EXPECT_NE (lineWith (app.standardError(), "in use by another program").find ("error"), std::string::npos)
                << "no error line that says so:\n"
                << app.standardError();
            EXPECT_TRUE (pedal.messages().empty()) << whatCame (pedal, sent, overruns);
            EXPECT_EQ (pedal.unfinishedBytes(), 0u);
            break;
        }

        case Expect::stopsOnSignal:
            expectStoppedMidMessage (app, pedal, sent, run.stopSignal, record, Pace::unchecked,
                                     [&] { return whatCame (pedal, sent, overruns); });
            break;
    }

    // libasound's own lines ("ALSA lib … failed") would wait for the reader of standard error.
    if (!underWine)
    {
        EXPECT_EQ (lineWith (app.standardError(), "ALSA lib"), "") << app.standardError();
    }

    EXPECT_EQ (pedal.strayEvents(), 0) << whatCame (pedal, sent, overruns);

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const auto gaps = deviceGaps (pedal.messages());
    testing::Test::RecordProperty ("device_gaps_run_" + std::to_string (number), gaps);
    std::cout << "[ usb      ] " << label << ": " << pedal.messages().size() << " of " << sent.size() << " messages, "
              << gaps << "; the run took " << (int) seconds << " s" << std::endl;
}

class UsbUpdate : public testing::TestWithParam<UsbCase>
{
};

TEST_P (UsbUpdate, ReachesThePedalWholeOrFailsVisibly)
{
    const auto& c = GetParam();
    UsbPedal pedal;
    ASSERT_TRUE (pedal.isReady()) << pedal.problem();

    for (size_t r = 0; r < c.runs.size(); ++r)
        ASSERT_NO_FATAL_FAILURE (update (pedal, c.runs[r], r + 1, c.runs.size()));
}

INSTANTIATE_TEST_SUITE_P (Pedals, UsbUpdate, testing::ValuesIn (usbCases),
                          [] (const testing::TestParamInfo<UsbCase>& param) { return std::string (param.param.name); });
} // namespace
