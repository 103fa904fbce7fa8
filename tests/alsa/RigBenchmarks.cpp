// Benchmarks in the guest of scripts/test-alsa.sh, not tests: each prints what it measured,
// in lines that begin "[ bench ]", and fails only when a run did not deliver the image.
// Disabled, so that the rig's runs leave them out; scripts/bench-alsa.sh runs them, all in
// one boot of the guest, with amidi (alsa-utils), valgrind and bench_upload there.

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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <tuple>

#include <poll.h>
#include <sys/resource.h>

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

namespace
{
/** Counts what the sequencer announces on System:Announce (0:1) to every client that listens:
    clients and ports that start, exit or change, and connections made or broken. */
class Announcements
{
public:
    Announcements()
    {
        if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        {
            seq = nullptr;
            return;
        }

        snd_seq_set_client_name (seq, "Announcement count");
        const auto port = snd_seq_create_simple_port (seq, "count", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                      SND_SEQ_PORT_TYPE_APPLICATION);

        if (port >= 0 && snd_seq_connect_from (seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) >= 0)
            reader = std::thread ([this] { run(); });
    }

    ~Announcements()
    {
        stopping = true;

        if (reader.joinable())
            reader.join();

        if (seq != nullptr)
            snd_seq_close (seq);
    }

    bool isReady() const { return reader.joinable(); }

    struct Tally
    {
        int clients = 0; // client start and exit
        int ports = 0; // port start and exit
        int other = 0; // changes, connections
        int all() const { return clients + ports + other; }
    };

    Tally tally() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return counted;
    }

    /** Waits until nothing has been announced for half a second, so that what the run caused
        has all been counted. */
    void settle() const
    {
        for (auto last = tally().all();;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
            const auto now = tally().all();

            if (now == last)
                return;

            last = now;
        }
    }

private:
    void run()
    {
        std::vector<pollfd> fds ((size_t) snd_seq_poll_descriptors_count (seq, POLLIN));
        snd_seq_poll_descriptors (seq, fds.data(), (unsigned int) fds.size(), POLLIN);

        while (!stopping)
        {
            if (poll (fds.data(), fds.size(), 20) <= 0)
                continue;

            snd_seq_event_t* event = nullptr;

            while (snd_seq_event_input (seq, &event) >= 0 && event != nullptr)
            {
                const std::lock_guard<std::mutex> lock (mutex);

                switch (event->type)
                {
                    case SND_SEQ_EVENT_CLIENT_START:
                    case SND_SEQ_EVENT_CLIENT_EXIT: ++counted.clients; break;
                    case SND_SEQ_EVENT_PORT_START:
                    case SND_SEQ_EVENT_PORT_EXIT: ++counted.ports; break;
                    default: ++counted.other; break;
                }
            }
        }
    }

    snd_seq_t* seq = nullptr;
    std::thread reader;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    Tally counted;
};

/** This build's binary, and the other build's that BRELLOMAT_BENCH_OTHER_APP names, if any,
    each by the name its figures go under. */
std::vector<std::pair<std::string, std::string>> buildsToMeasure()
{
    std::vector<std::pair<std::string, std::string>> builds { { "this build", BRELLOMAT_APP } };

    if (const auto* other = std::getenv ("BRELLOMAT_BENCH_OTHER_APP"); other != nullptr && *other != 0)
        builds.emplace_back (other, other);

    return builds;
}

/** That many sequencer clients "Plinx pedal 1", "Plinx pedal 2"..., or the USB pedal. */
std::vector<std::unique_ptr<Pedal>> makePedals (int count, bool usb)
{
    std::vector<std::unique_ptr<Pedal>> pedals;

    for (int k = 0; k < count; ++k)
    {
        if (usb)
            pedals.push_back (std::make_unique<UsbPedal>());
        else
            pedals.push_back (std::make_unique<SequencerPedal> ("Plinx pedal " + std::to_string (k + 1)));
    }

    return pedals;
}

/** The CPU time (user and system) of the children reaped so far. */
double childrenCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1e3 + (double) t.tv_usec / 1e3; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}
} // namespace

// What a message costs, by build: without a window, to 1 and to 16 sequencer clients (JUCE's
// MidiOutput) and to the USB pedal (the card's raw MIDI device, no JUCE port open), five
// rounds, the builds in turn. Each is updated twice: with a file of the image's first two
// messages, which costs what an update costs beyond its messages (the start, the choice of
// ports, the end), then with the built-in image at full speed. For each run the app's whole
// CPU time (its rusage once reaped) and what the sequencer announced to its listeners from
// the app's start to a settled end; a message's share is the difference over the 295 more
// messages a pedal. The other build is the Brellomat binary that BRELLOMAT_BENCH_OTHER_APP
// names, if any (scripts/bench-alsa.sh --against).
TEST (DISABLED_RigBenchmark, TheCostOfAMessage)
{
    constexpr int costRounds = 5;
    const auto sent = splitMessages (builtInImage());
    const TempFolder folder;
    const auto twoMessages = folder.file ("two.syx");
    {
        Bytes bytes (sent[0]);
        bytes.insert (bytes.end(), sent[1].begin(), sent[1].end());
        ASSERT_TRUE (twoMessages.replaceWithData (bytes.data(), bytes.size()));
    }

    const auto builds = buildsToMeasure();

    struct Setup
    {
        std::string what;
        int pedals;
        bool usb;
    };

    const std::vector<Setup> setups { { "sequencer clients", 1, false },
                                      { "sequencer clients", 16, false },
                                      { "USB pedal", 1, true } };

    struct Run
    {
        double cpuMs = 0;
        double wallMs = 0;
        Announcements::Tally announced;
    };

    // One update of every pedal, the file's name after --file or the built-in image.
    const auto update = [&] (const std::string& binary, const std::vector<std::unique_ptr<Pedal>>& pedals,
                             const juce::File& file, size_t messagesEach, Run& run)
    {
        for (const auto& pedal : pedals)
            pedal->forget();

        const Announcements announcements;
        ASSERT_TRUE (announcements.isReady());
        announcements.settle();
        const auto before = announcements.tally();

        std::vector<std::string> arguments { "--autoupdate" };

        for (const auto& pedal : pedals)
            arguments.insert (arguments.end(), { "--output", pedal->portName() });

        if (file != juce::File())
            arguments.insert (arguments.end(), { "--file", file.getFullPathName().toStdString() });

        const auto cpuBefore = childrenCpuMs();
        const auto start = std::chrono::steady_clock::now();
        {
            AppProcess app (arguments, { { "DISPLAY", "" } }, {}, {}, binary);
            ASSERT_EQ (app.waitForExit (patience), 0) << app.standardError();
        }
        run.wallMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        run.cpuMs = childrenCpuMs() - cpuBefore;
        announcements.settle();
        const auto after = announcements.tally();
        run.announced = { after.clients - before.clients, after.ports - before.ports, after.other - before.other };

        for (const auto& pedal : pedals)
        {
            settle (*pedal);
            ASSERT_EQ (pedal->messages().size(), messagesEach) << pedal->portName();
        }
    };

    for (int round = 1; round <= costRounds; ++round)
    {
        for (const auto& setup : setups)
        {
            for (const auto& [name, binary] : builds)
            {
                const auto pedals = makePedals (setup.pedals, setup.usb);

                for (const auto& pedal : pedals)
                    ASSERT_TRUE (pedal->isReady()) << pedal->portName();

                Run two, whole;
                update (binary, pedals, twoMessages, 2, two);
                update (binary, pedals, {}, sent.size(), whole);

                if (testing::Test::HasFatalFailure())
                    return;

                const auto more = (double) ((sent.size() - 2) * pedals.size());
                const auto cpuUs = 1e3 * (whole.cpuMs - two.cpuMs) / more;
                const auto announced = (double) (whole.announced.all() - two.announced.all()) / more;
                std::printf ("[ bench ] cost of a message, round %d, %s, %d %s: CPU %.0f ms for 2 messages a pedal, "
                             "%.0f ms for %zu (wall %.0f ms), %.1f us a message more; announced %d (clients %d, "
                             "ports %d, other %d) and %d (clients %d, ports %d, other %d), %.2f a message more\n",
                             round, name.c_str(), setup.pedals, setup.what.c_str(), two.cpuMs, whole.cpuMs, sent.size(),
                             whole.wallMs, cpuUs, two.announced.all(), two.announced.clients, two.announced.ports,
                             two.announced.other, whole.announced.all(), whole.announced.clients, whole.announced.ports,
                             whole.announced.other, announced);
                std::fflush (stdout);
            }
        }
    }
}

namespace
{
/** From a callgrind profile collected inside one function only: its instructions, and how
    many times it was called. */
struct Collected
{
    long long instructions = -1;
    long long calls = 0;
};

Collected readProfile (const juce::File& profile, const std::string& function)
{
    Collected collected;
    std::string id; // callgrind names a function in full once, then by "(n)"
    bool callOfIt = false;

    for (const auto& line : juce::StringArray::fromLines (profile.loadFileAsString()))
    {
        const auto text = line.toStdString();

        if (text.rfind ("summary: ", 0) == 0)
            collected.instructions = std::stoll (text.substr (9));

        if (id.empty() && text.find (") " + function) != std::string::npos)
            id = text.substr (text.find ('('), text.find (')') - text.find ('(') + 1);

        if (text.rfind ("cfn=", 0) == 0)
            callOfIt = !id.empty() && text.compare (4, id.size(), id) == 0;
        else if (callOfIt && text.rfind ("calls=", 0) == 0)
        {
            collected.calls += std::stoll (text.substr (6));
            callOfIt = false;
        }
    }

    return collected;
}
} // namespace

// The look for the device before each message, by build, in instructions: the app without a
// window under callgrind, collecting inside MidiPorts::IsOutputPresent() alone, updated with
// the built-in image to 1 and to 16 sequencer clients and to the USB pedal. The instructions
// are the process's own, the same from run to run; what the kernel does in the calls (a
// client made and announced) is not among them. The other build as in TheCostOfAMessage.
TEST (DISABLED_RigBenchmark, TheLookForTheDevice)
{
    if (!isProgram ("/usr/bin/valgrind"))
        GTEST_SKIP() << "valgrind is needed";

    const auto sent = splitMessages (builtInImage());
    const auto builds = buildsToMeasure();

    const std::string function = "MidiPorts::IsOutputPresent()";

    for (const auto& [what, count, usb] : std::vector<std::tuple<std::string, int, bool>> {
             { "sequencer clients", 1, false }, { "sequencer clients", 16, false }, { "USB pedal", 1, true } })
    {
        for (const auto& [name, binary] : builds)
        {
            const auto pedals = makePedals (count, usb);

            for (const auto& pedal : pedals)
                ASSERT_TRUE (pedal->isReady()) << pedal->portName();

            const TempFolder folder;
            const auto profile = folder.file ("callgrind.out");
            std::vector<std::string> arguments { "--autoupdate" };

            for (const auto& pedal : pedals)
                arguments.insert (arguments.end(), { "--output", pedal->portName() });

            {
                AppProcess app (arguments, { { "DISPLAY", "" } }, {},
                                { "/usr/bin/valgrind", "--tool=callgrind", "--toggle-collect=" + function,
                                  "--callgrind-out-file=" + profile.getFullPathName().toStdString() },
                                binary);
                ASSERT_EQ (app.waitForExit (patience), 0) << app.standardError();
            }

            for (const auto& pedal : pedals)
            {
                settle (*pedal);
                ASSERT_EQ (pedal->messages().size(), sent.size()) << pedal->portName();
            }

            const auto collected = readProfile (profile, function);
            ASSERT_GT (collected.calls, 0) << profile.loadFileAsString().substring (0, 2000);
            std::printf ("[ bench ] the look for the device, %s, %d %s: %lld looks, %lld instructions, %.0f a look\n",
                         name.c_str(), count, what.c_str(), collected.calls, collected.instructions,
                         (double) collected.instructions / (double) collected.calls);
            std::fflush (stdout);
        }
    }
}
