// Sends the built-in image through a virtual MIDI port at normal pace and at full speed and
// prints, per pace, how closely the pauses follow their limits and what the upload costs:
// pace=… floor_ms=… wall_ms=… ratio=… early=… over_median_ms=… over_p99_ms=… over_max_ms=…
// cpu_pct=… peak_rss_mb=…
// Each pace runs in a process of its own, on JUCE's real message loop, as the app does.
// A third process times the look at the output device that the upload makes before each
// message, through the process's own MIDI service (the system's ports, or the virtual ones
// that BRELLOMAT_VIRTUAL_MIDI asks for): check=presence ports=… us_per_check=…
//
// Given the Brellomat binary (bench_upload app <path>), it times the whole unattended update
// instead, once in the window (needs a display) and once without (DISPLAY removed), each
// through a virtual port: form=… status=… wall_ms=… first_message_ms=… cpu_ms=… cpu_pct=…
// peak_rss_mb=… The first message is timed from just before the process is started.
//
// bench_upload send <port name> times each send of the built-in image's messages, 15 ms
// apart, through the named output port of the process's MIDI service, by the path the app
// uses and, for a real port, by JUCE's MidiOutput alone: send path=… send_us_median=…
// send_us_p99=… send_us_max=… cpu_us_per_message=… cpu_pct=…
//
// bench_upload pedals <path> runs the update without a window of 1, 4, 8 and 16 pedals at once
// on virtual ports (--output-all), the built-in image at full speed, and prints for each:
// pedals=… status=… wall_ms=… ratio_to_one=… cpu_ms=… cpu_pct=… peak_rss_mb=… threads_peak=…
// messages=… whole=… early=… min_gap_ms=… over_median_ms=… over_p99_ms=… over_max_ms=…
// ratio_to_one is the run's wall time over the one-pedal run's. whole: the ports that got the
// image byte for byte. early counts the gaps, on every port, shorter than their limit, as the
// capture's microseconds measure them (must be 0); min_gap_ms is the
// shortest gap on any port. The threads are read from /proc every 10 ms while the app runs.
//
// bench_upload idle <path> [seconds] starts the Brellomat binary in its window (needs a
// display) with virtual ports and nothing to do, lets it settle for 3 s, then measures for
// the given seconds (60) what it costs while it waits: form=idle seconds=… cpu_s=… cpu_pct=…
// wakeups_per_s=… and one line per thread: thread=… cpu_s=… wakeups_per_s=… A wake-up is a
// context switch, voluntary or not, as /proc counts them per thread. bench_upload idle-station
// <path> [seconds] does the same for the station (--watch) without a window, to which no
// pedal comes: form=idle-station …

#include "core/ProcessState.h"
#include "firmware/OrbelundFirmwareClass.h"
#include "transport/MidiInterfaceClass.h"
#include "transport/VirtualMidiService.h"
#include "upload/BasicSysexProtocolClass.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <csignal>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
double processCpuMilliseconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto ms = [] (const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::min ((double) values.size() - 1, fraction * (double) (values.size() - 1) + 0.5);
    return values[index];
}

struct CapturedMessage
{
    juce::int64 microseconds;
    std::vector<juce::uint8> bytes;
};

/** The messages a virtual port recorded in its capture file (see VirtualMidiService). */
std::vector<CapturedMessage> readCapture (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    std::vector<CapturedMessage> messages;

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");

        if (fields.size() != 3)
            continue;

        CapturedMessage message { fields[0].getLargeIntValue(), {} };

        for (const auto& hex : juce::StringArray::fromTokens (fields[2], " ", ""))
            message.bytes.push_back ((juce::uint8) hex.getHexValue32());

        messages.push_back (std::move (message));
    }

    return messages;
}

bool runOnePace (bool fullSpeed)
{
    const auto capture = juce::File::createTempFile ("capture");
    capture.createDirectory();
    VirtualMidiService service (1, 0, capture);
    const MidiService::ScopedOverride useVirtualPorts (service);

    MidiInterfaceClass transport (true, false);
    transport.setOutputDevice (1);

    OrbelundFirmwareClass image;
    image.setFullSpeed (fullSpeed ? 1 : 0);
    BasicSysexProtocolClass protocol (&transport, &image);

    // The completed upload asks to quit, as the window's does under --autoupdate: that ends
    // the message loop.
    double wallEnd = 0, cpuEnd = 0;
    protocol.onUploadEnd = requestApplicationQuit;
    setQuitRequestHandler (
        [&]
        {
            wallEnd = juce::Time::getMillisecondCounterHiRes();
            cpuEnd = processCpuMilliseconds();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

    const auto cpuStart = processCpuMilliseconds();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();

    protocol.Upload();
    juce::MessageManager::getInstance()->runDispatchLoop();
    protocol.waitForThreadToExit (2000);

    const auto wallMs = wallEnd - wallStart;
    const auto cpuMs = cpuEnd - cpuStart;

    const auto sent = readCapture (capture.getChildFile ("out-1.tsv"));
    capture.deleteRecursively();
    double floorMs = 0;
    int early = 0;
    std::vector<double> overMs;

    for (size_t i = 0; i < sent.size(); ++i)
    {
        const auto limit =
            (double) BasicSysexProtocolClass::pauseLimit ((juce::uint32) sent[i].bytes.size(), fullSpeed);
        floorMs += limit;

        if (i + 1 < sent.size())
        {
            const auto gapMs = (double) (sent[i + 1].microseconds - sent[i].microseconds) / 1000.0;
            early += gapMs < limit ? 1 : 0;
            overMs.push_back (gapMs - limit);
        }
    }

    std::printf ("pace=%s floor_ms=%.0f wall_ms=%.0f ratio=%.4f early=%d over_median_ms=%.2f over_p99_ms=%.2f "
                 "over_max_ms=%.2f cpu_pct=%.2f peak_rss_mb=%.1f\n",
                 fullSpeed ? "full" : "normal", floorMs, wallMs, wallMs / floorMs, early, percentile (overMs, 0.5),
                 percentile (overMs, 0.99), overMs.empty() ? 0.0 : *std::max_element (overMs.begin(), overMs.end()),
                 100.0 * cpuMs / wallMs, peakResidentMegabytes());
    std::fflush (stdout);

    return sent.size() == 297 && protocol.getProgressText() == "Update completed" && early == 0;
}
bool timePresenceCheck()
{
    MidiInterfaceClass transport (true, false);
    const auto ports = MidiService::instance().getOutputDevices().size();
    transport.setOutputDevice (1);

    if (!transport.IsOutputPresent())
    {
        std::printf ("check=presence ports=%d us_per_check=none (no output port opens)\n", ports);
        return true;
    }

    constexpr int checks = 2000;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    bool present = true;

    for (int i = 0; i < checks; ++i)
        present = transport.IsOutputPresent() && present;

    const auto usPerCheck = (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0 / checks;
    std::printf ("check=presence ports=%d us_per_check=%.1f\n", ports, usPerCheck);
    return present;
}

/** The built-in image's messages sent one by one through the output port of this name, 15 ms
    apart, timing each send call: through the path the app uses now (the MIDI service's port,
    which on a sound card's port writes its raw MIDI device and drains it), and, where the
    port is a real one, through JUCE's MidiOutput alone, the path that reports nothing. */
bool timeTheSends (const juce::String& portName)
{
    auto& service = MidiService::instance();
    juce::MidiDeviceInfo device;

    for (const auto& d : service.getOutputDevices())
        if (d.name == portName)
            device = d;

    if (device.identifier.isEmpty())
    {
        std::printf ("send: no output port named \"%s\"\n", portName.toRawUTF8());
        return false;
    }

    OrbelundFirmwareClass image;
    std::vector<juce::MidiMessage> messages;

    for (const auto* at = image.getCodePtr(), *end = at + image.getSize(); at < end;)
    {
        const auto* last = std::find (at, end, (unsigned char) 0xf7);
        messages.emplace_back (at, (int) (last - at + 1), 0.0);
        at = last + 1;
    }

    const auto timePath = [&] (const char* path, const std::function<juce::Result (const juce::MidiMessage&)>& send)
    {
        std::vector<double> sendUs;
        int failed = 0;
        const auto cpuStart = processCpuMilliseconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();

        for (const auto& message : messages)
        {
            const auto before = juce::Time::getMillisecondCounterHiRes();
            failed += send (message).failed() ? 1 : 0;
            sendUs.push_back ((juce::Time::getMillisecondCounterHiRes() - before) * 1000.0);
            juce::Thread::sleep (15);
        }

        const auto wallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;
        const auto cpuMs = processCpuMilliseconds() - cpuStart;
        std::printf ("send path=%s port=\"%s\" messages=%d failed=%d send_us_median=%.0f send_us_p99=%.0f "
                     "send_us_max=%.0f cpu_us_per_message=%.0f cpu_pct=%.2f\n",
                     path, portName.toRawUTF8(), (int) messages.size(), failed, percentile (sendUs, 0.5),
                     percentile (sendUs, 0.99), *std::max_element (sendUs.begin(), sendUs.end()),
                     cpuMs * 1000.0 / (double) messages.size(), 100.0 * cpuMs / wallMs);
        std::fflush (stdout);
        return failed == 0;
    };

    bool ok = true;
    {
        juce::String whyNot;
        auto port = service.openOutput (device, whyNot);

        if (port == nullptr)
        {
            std::printf ("send path=now port=\"%s\" did not open: %s\n", portName.toRawUTF8(), whyNot.toRawUTF8());
            return false;
        }

        ok = timePath ("now", [&] (const juce::MidiMessage& m)
                       { return port->sendMessageNow (m.getRawData(), m.getRawDataSize()); });
    }

    if (auto output = juce::MidiOutput::openDevice (device.identifier))
        ok = timePath ("juce", [&] (const juce::MidiMessage& m)
                       {
                           output->sendMessageNow (m);
                           return juce::Result::ok();
                       }) && ok;

    return ok;
}

/** Starts the Brellomat binary with this process's environment and the given additions,
    without DISPLAY unless withDisplay, its output thrown away; the process id, or -1. */
pid_t startTheApp (const char* app, const std::vector<std::string>& arguments, bool withDisplay,
                   const std::vector<std::string>& environmentAdditions)
{
    std::vector<std::string> env;

    for (auto** e = environ; *e != nullptr; ++e)
        if (const std::string entry (*e); withDisplay || entry.rfind ("DISPLAY=", 0) != 0)
            env.push_back (entry);

    env.insert (env.end(), environmentAdditions.begin(), environmentAdditions.end());

    std::vector<char*> envp;

    for (auto& e : env)
        envp.push_back (e.data());

    envp.push_back (nullptr);

    std::vector<std::string> argStrings { app };
    argStrings.insert (argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;

    for (auto& a : argStrings)
        args.push_back (a.data());

    args.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const bool spawned = posix_spawn (&pid, app, &actions, nullptr, args.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy (&actions);
    return spawned ? pid : -1;
}

/** One unattended update by the real binary, in the window or without it. */
bool timeTheApp (const char* app, bool withWindow)
{
    const auto capture = juce::File::createTempFile ("capture");
    capture.createDirectory();

    const auto start = VirtualMidiService::nowMicroseconds();
    const auto pid =
        startTheApp (app, { "--autoupdate" }, withWindow,
                     { "BRELLOMAT_VIRTUAL_MIDI=1", "BRELLOMAT_CAPTURE_DIR=" + capture.getFullPathName().toStdString(),
                       "BRELLOMAT_ALERTS=stderr" });
    const bool spawned = pid > 0;

    int status = -1;
    rusage usage {};

    if (spawned)
        wait4 (pid, &status, 0, &usage);

    const auto end = VirtualMidiService::nowMicroseconds();

    juce::StringArray lines;
    lines.addLines (capture.getChildFile ("out-1.tsv").loadFileAsString());
    lines.removeEmptyStrings();
    capture.deleteRecursively();

    const auto ms = [] (const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    const auto cpuMs = ms (usage.ru_utime) + ms (usage.ru_stime);
    const auto wallMs = (double) (end - start) / 1000.0;
    const auto firstMs = lines.isEmpty() ? -1.0 : (double) (lines[0].getLargeIntValue() - start) / 1000.0;
    const auto exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    std::printf ("form=%s status=%d messages=%d wall_ms=%.0f first_message_ms=%.1f cpu_ms=%.0f cpu_pct=%.2f "
                 "peak_rss_mb=%.1f\n",
                 withWindow ? "window" : "no-window", exitStatus, lines.size(), wallMs, firstMs, cpuMs,
                 100.0 * cpuMs / wallMs, usage.ru_maxrss / 1024.0);
    std::fflush (stdout);

    return spawned && exitStatus == 0 && lines.size() == 297;
}
/** The threads the process has now, from /proc; 0 once it has gone. */
int threadCount (pid_t pid)
{
    juce::StringArray status;
    status.addLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());

    for (const auto& line : status)
        if (line.startsWith ("Threads:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

    return 0;
}

/** One run of the update without a window to this many pedals at once; its wall time, or
    a negative number when it did not complete. */
double timeThePedals (const char* app, int pedals, double oneWallMs)
{
    const auto capture = juce::File::createTempFile ("capture");
    capture.createDirectory();

    const auto start = VirtualMidiService::nowMicroseconds();
    const auto pid = startTheApp (app, { "--autoupdate", "--output-all", "Virtual Out" }, false,
                                  { "BRELLOMAT_VIRTUAL_MIDI=" + std::to_string (pedals),
                                    "BRELLOMAT_CAPTURE_DIR=" + capture.getFullPathName().toStdString() });
    int status = -1, threadsPeak = 0;
    rusage usage {};

    while (pid > 0)
    {
        threadsPeak = std::max (threadsPeak, threadCount (pid));

        if (wait4 (pid, &status, WNOHANG, &usage) == pid)
            break;

        juce::Thread::sleep (10);
    }

    const auto wallMs = (double) (VirtualMidiService::nowMicroseconds() - start) / 1000.0;

    // Every port: the image byte for byte, and every gap no shorter than its limit allows.
    OrbelundFirmwareClass image;
    const std::vector<juce::uint8> imageBytes (image.getCodePtr(), image.getCodePtr() + image.getSize());
    int messages = 0, whole = 0, early = 0;
    double minGapMs = 1.0e9;
    std::vector<double> overMs;

    for (int port = 1; port <= pedals; ++port)
    {
        const auto sent = readCapture (capture.getChildFile ("out-" + juce::String (port) + ".tsv"));
        std::vector<juce::uint8> bytes;
        messages += (int) sent.size();

        for (size_t i = 0; i < sent.size(); ++i)
        {
            bytes.insert (bytes.end(), sent[i].bytes.begin(), sent[i].bytes.end());

            if (i + 1 < sent.size())
            {
                const auto limit = (double) BasicSysexProtocolClass::pauseLimit ((juce::uint32) sent[i].bytes.size(), true);
                const auto gapMs = (double) (sent[i + 1].microseconds - sent[i].microseconds) / 1000.0;
                early += gapMs < limit ? 1 : 0;
                minGapMs = std::min (minGapMs, gapMs);
                overMs.push_back (gapMs - limit);
            }
        }

        whole += bytes == imageBytes ? 1 : 0;
    }

    capture.deleteRecursively();

    const auto ms = [] (const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    const auto cpuMs = ms (usage.ru_utime) + ms (usage.ru_stime);
    const auto exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    std::printf ("pedals=%d status=%d wall_ms=%.0f ratio_to_one=%.3f cpu_ms=%.0f cpu_pct=%.2f peak_rss_mb=%.1f "
                 "threads_peak=%d messages=%d whole=%d early=%d min_gap_ms=%.2f over_median_ms=%.2f "
                 "over_p99_ms=%.2f over_max_ms=%.2f\n",
                 pedals, exitStatus, wallMs, oneWallMs > 0 ? wallMs / oneWallMs : 1.0, cpuMs, 100.0 * cpuMs / wallMs,
                 usage.ru_maxrss / 1024.0, threadsPeak, messages, whole, early, minGapMs, percentile (overMs, 0.5),
                 percentile (overMs, 0.99), overMs.empty() ? 0.0 : *std::max_element (overMs.begin(), overMs.end()));
    std::fflush (stdout);

    const bool ok = pid > 0 && exitStatus == 0 && whole == pedals && early == 0;
    return ok ? wallMs : -1.0;
}

struct ThreadCost
{
    juce::String name;
    double cpuSeconds = 0;
    long long contextSwitches = 0;
};

/** What each thread of the process has cost so far, by thread id, from /proc. */
std::map<int, ThreadCost> readThreadCosts (pid_t pid)
{
    std::map<int, ThreadCost> costs;
    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);

    for (const auto& task :
         juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
    {
        // stat: "tid (name) state …", utime and stime the 14th and 15th fields; the name may
        // hold blanks, so the fields are counted from its closing parenthesis.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto afterName = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), true);

        if (afterName.size() < 13)
            continue;

        ThreadCost cost;
        cost.name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        cost.cpuSeconds = (afterName[11].getLargeIntValue() + afterName[12].getLargeIntValue()) / ticksPerSecond;

        juce::StringArray status;
        status.addLines (task.getChildFile ("status").loadFileAsString());

        for (const auto& line : status)
            if (line.startsWith ("voluntary_ctxt_switches:") || line.startsWith ("nonvoluntary_ctxt_switches:"))
                cost.contextSwitches += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        costs[task.getFileName().getIntValue()] = cost;
    }

    return costs;
}

/** The window, or the station, with nothing to do: what it costs while it waits. */
bool measureTheIdleApp (const char* app, int seconds, bool station)
{
    // The station watches for a name no virtual port has: it looks, and never finds a pedal.
    const auto pid = startTheApp (app,
                                  station ? std::vector<std::string> { "--autoupdate", "--watch", "--output-all", "Plinx" }
                                          : std::vector<std::string> {},
                                  !station, { "BRELLOMAT_VIRTUAL_MIDI=3", "BRELLOMAT_ALERTS=stderr" });
    const auto form = station ? "idle-station" : "idle";

    if (pid <= 0)
    {
        std::printf ("form=%s error=the app did not start\n", form);
        return false;
    }

    const auto running = [pid] { return waitpid (pid, nullptr, WNOHANG) == 0; };
    juce::Thread::sleep (3000); // the window is up and drawn

    const auto before = readThreadCosts (pid);
    juce::Thread::sleep (seconds * 1000);
    const auto after = readThreadCosts (pid);

    if (!running() || before.empty() || after.empty())
    {
        std::printf ("form=%s error=the app ended while it was measured (no display, or another instance)\n", form);
        waitpid (pid, nullptr, 0);
        return false;
    }

    kill (pid, SIGTERM); // the close button's path; the station's end with no pedal
    int status = -1;
    waitpid (pid, &status, 0);
    const auto ended = WIFEXITED (status) && WEXITSTATUS (status) == 0;

    double cpuSeconds = 0;
    long long contextSwitches = 0;
    juce::String threadLines;

    for (const auto& [tid, cost] : after)
    {
        const auto earlier = before.find (tid);
        const auto cpu = cost.cpuSeconds - (earlier != before.end() ? earlier->second.cpuSeconds : 0.0);
        const auto switches = cost.contextSwitches - (earlier != before.end() ? earlier->second.contextSwitches : 0LL);
        cpuSeconds += cpu;
        contextSwitches += switches;
        threadLines << "thread=" << cost.name.replace (" ", "_") << " cpu_s=" << juce::String (cpu, 2)
                    << " wakeups_per_s=" << juce::String ((double) switches / seconds, 1) << "\n";
    }

    std::printf ("form=%s seconds=%d cpu_s=%.2f cpu_pct=%.2f wakeups_per_s=%.1f exit_status_0=%s\n%s", form, seconds,
                 cpuSeconds, 100.0 * cpuSeconds / seconds, (double) contextSwitches / seconds, ended ? "yes" : "no",
                 threadLines.toRawUTF8());
    std::fflush (stdout);
    return ended;
}
} // namespace

int main (int argc, char* argv[])
{
    if ((argc == 3 || argc == 4) && (juce::String (argv[1]) == "idle" || juce::String (argv[1]) == "idle-station"))
        return measureTheIdleApp (argv[2], argc == 4 ? juce::String (argv[3]).getIntValue() : 60,
                                  juce::String (argv[1]) == "idle-station")
                   ? 0
                   : 1;

    if (argc == 3 && juce::String (argv[1]) == "pedals")
    {
        bool allOk = true;
        double oneWallMs = 0;

        for (const int pedals : { 1, 4, 8, 16 })
        {
            const auto wallMs = timeThePedals (argv[2], pedals, oneWallMs);
            allOk = allOk && wallMs > 0;

            if (pedals == 1)
                oneWallMs = wallMs;
        }

        return allOk ? 0 : 1;
    }

    if (argc == 3 && juce::String (argv[1]) == "app")
    {
        const bool window = timeTheApp (argv[2], true);
        const bool noWindow = timeTheApp (argv[2], false);
        return window && noWindow ? 0 : 1;
    }

    if (argc == 3 && juce::String (argv[1]) == "send")
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        return timeTheSends (argv[2]) ? 0 : 1;
    }

    if (argc == 2)
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        const juce::String mode (argv[1]);
        return (mode == "presence" ? timePresenceCheck() : runOnePace (mode == "full")) ? 0 : 1;
    }

    bool allOk = true;

    for (auto* pace : { "normal", "full", "presence" })
    {
        juce::ChildProcess child;

        if (!child.start (juce::StringArray {
                juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), pace }))
            return 1;

        std::printf ("%s", child.readAllProcessOutput().toRawUTF8());
        allOk = allOk && child.getExitCode() == 0;
    }

    return allOk ? 0 : 1;
}
