// Benchmarks in the guest of scripts/test-alsa.sh, not tests: each prints what it measured,
// in lines that begin "[ bench ]", and fails only when a run did not deliver the image.
// Disabled, so that the rig's runs leave them out; scripts/bench-alsa.sh runs them, all in
// one boot of the guest, with amidi (alsa-utils) and bench_upload there.

#include "CardPedal.h"
#include "CaseKit.h"
#include "SequencerPedal.h"
#include "UsbPedal.h"
#include "support/AppProcess.h"
#include "support/Bytes.h"
#include "support/Pauses.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>

namespace
{
constexpr int rounds = 3;
constexpr int amidiIntervalMs = 63; // the built-in image's data messages' pause at the normal pace

/** How the messages' times at the pedal compare with the pauses they were owed. */
struct Span
{
    double floorMs = 0; // the limits of the pauses between the first message and the last
    double spanMs = 0; // from the first message to the last, at the pedal
    std::vector<double> overMs; // each gap less its limit
    int early = 0;
};

Span spanOf (const std::vector<Pedal::Message>& got, const std::function<double (size_t)>& limitAfter)
{
    Span span;

    for (size_t i = 1; i < got.size(); ++i)
    {
        const auto limit = limitAfter (got[i - 1].bytes.size());
        const auto gapMs = (double) (got[i].nanoseconds - got[i - 1].nanoseconds) / 1e6;
        span.floorMs += limit;
        span.overMs.push_back (gapMs - limit);
        span.early += gapMs < limit ? 1 : 0;
    }

    if (got.size() > 1)
        span.spanMs = (double) (got.back().nanoseconds - got.front().nanoseconds) / 1e6;

    std::sort (span.overMs.begin(), span.overMs.end());
    return span;
}

double at (const std::vector<double>& sorted, double fraction)
{
    return sorted.empty() ? 0.0 : sorted[(size_t) (fraction * (double) (sorted.size() - 1))];
}

void print (const std::string& what, int round, const Span& s)
{
    std::printf ("[ bench ] %s, round %d: ratio %.4f (span %.0f ms, floor %.0f ms); over the limit: "
                 "median %.2f ms, p90 %.2f, max %.2f; early %d\n",
                 what.c_str(), round, s.spanMs / s.floorMs, s.spanMs, s.floorMs, at (s.overMs, 0.5), at (s.overMs, 0.9),
                 at (s.overMs, 1.0), s.early);
    std::fflush (stdout);
}

double normalPause (size_t length)
{
    return (double) pauseLimitMs (length, false);
}

/** The app without a display sends the image file to the named port at the normal pace. */
void updateWithTheApp (const juce::File& image, const std::string& port)
{
    // --file takes the rest of the command line as the file's name.
    AppProcess app ({ "--autoupdate", "--output", port, "--file", image.getFullPathName().toStdString() },
                    { { "DISPLAY", "" } });
    ASSERT_EQ (app.waitForExit (patience), 0) << app.standardError();
}

/** Runs another program to its end; its status. */
int run (const std::string& program, std::vector<std::string> arguments, std::string* output = nullptr)
{
    AppProcess process (std::move (arguments), {}, {}, {}, program);
    const auto status = process.waitForExit (patience);

    if (output != nullptr)
        *output = process.standardOutput() + process.standardError();

    return status.value_or (-1);
}

bool isProgram (const char* path)
{
    return juce::File (path).existsAsFile();
}

struct ImageFile
{
    ImageFile()
    {
        const auto bytes = builtInImage();
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    const TempFolder folder;
    const juce::File file = folder.file ("built-in.syx");
    const Messages sent = splitMessages (builtInImage());
};
} // namespace

// The built-in image as a file (so at the normal pace), three rounds: the app to the virtual
// card's port and to a sequencer client, and amidi to the card with the same file and a pause
// of 63 ms after each message (its -i), written to the card's other port and connected across
// (the card's sequencer clients are "Virtual Raw MIDI 0-N", their ports "VirMIDI 0-N").
// The card's times are the kernel's stamps; the client's are those at which its thread read
// the messages.
TEST (DISABLED_RigBenchmark, TheAppBesideAmidi)
{
    if (!isProgram ("/usr/bin/amidi") || !isProgram ("/usr/bin/aconnect"))
        GTEST_SKIP() << "amidi and aconnect (alsa-utils) are needed";

    const ImageFile image;

    for (int round = 1; round <= rounds; ++round)
    {
        {
            CardPedal pedal (0, 0);
            ASSERT_TRUE (pedal.isReady());
            updateWithTheApp (image.file, pedal.portName());
            settle (pedal);
            ASSERT_EQ (pedal.messages().size(), image.sent.size());
            print ("Brellomat to the card (VirMIDI 0-0)", round, spanOf (pedal.messages(), normalPause));
        }

        {
            SequencerPedal pedal ("Plinx pedal 1");
            ASSERT_TRUE (pedal.isReady());
            updateWithTheApp (image.file, pedal.portName());
            settle (pedal);
            ASSERT_EQ (pedal.messages().size(), image.sent.size());
            print ("Brellomat to a sequencer client", round, spanOf (pedal.messages(), normalPause));
        }

        {
            CardPedal pedal (0, 0);
            ASSERT_TRUE (pedal.isReady());
            std::string said;
            ASSERT_EQ (run ("/usr/bin/aconnect", { "Virtual Raw MIDI 0-1", "Virtual Raw MIDI 0-0" }, &said), 0) << said;
            const auto status = run ("/usr/bin/amidi",
                                     { "-p", "hw:0,1", "-i", std::to_string (amidiIntervalMs), "-s",
                                       image.file.getFullPathName().toStdString() },
                                     &said);
            settle (pedal);
            run ("/usr/bin/aconnect", { "-d", "Virtual Raw MIDI 0-1", "Virtual Raw MIDI 0-0" });
            ASSERT_EQ (status, 0) << said;
            ASSERT_EQ (pedal.messages().size(), image.sent.size());
            print ("amidi -i 63 to the card (hw:0,1 to VirMIDI 0-0)", round,
                   spanOf (pedal.messages(), [] (size_t) { return (double) amidiIntervalMs; }));
        }
    }
}

// The USB pedal's path: each send timed alone (bench_upload send: the raw MIDI write and its
// drain, 15 ms apart), then the built-in image as a file at the normal pace, three rounds,
// timed at the device (the gadget's stamps) and as the app's whole run.
TEST (DISABLED_RigBenchmark, TheUsbPath)
{
    const ImageFile image;
    UsbPedal pedal;
    ASSERT_TRUE (pedal.isReady()) << pedal.problem();

    std::string said;
    ASSERT_EQ (run (BRELLOMAT_BENCH, { "send", pedal.portName() }, &said), 0) << said;
    for (const auto& line : juce::StringArray::fromLines (said))
        if (line.isNotEmpty())
            std::printf ("[ bench ] %s\n", line.toRawUTF8());

    for (int round = 1; round <= rounds; ++round)
    {
        pedal.forget();
        const auto start = std::chrono::steady_clock::now();
        updateWithTheApp (image.file, pedal.portName());
        const auto wallMs =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        settle (pedal);
        ASSERT_EQ (pedal.messages().size(), image.sent.size());

        const auto span = spanOf (pedal.messages(), normalPause);
        print ("Brellomat to the USB pedal, at the device", round, span);
        const auto floorMs = span.floorMs + normalPause (image.sent.back().size());
        std::printf ("[ bench ] Brellomat to the USB pedal, round %d: the app's run %.0f ms, %.4f of the pauses' "
                     "%.0f ms\n",
                     round, wallMs, wallMs / floorMs, floorMs);
        std::fflush (stdout);
    }
}
