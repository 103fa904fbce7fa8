// Sends the built-in image through a virtual MIDI port at normal pace and at full speed and
// prints, per pace, how closely the pauses follow their limits and what the upload costs:
// pace=… floor_ms=… wall_ms=… ratio=… early=… over_median_ms=… over_p99_ms=… over_max_ms=…
// cpu_pct=… peak_rss_mb=…

#include "firmware/OrbelundFirmwareClass.h"
#include "transport/MidiInterfaceClass.h"
#include "transport/VirtualMidiService.h"
#include "upload/BasicSysexProtocolClass.h"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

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

bool runOnePace (bool fullSpeed)
{
    VirtualMidiService service (1, 0);
    const MidiService::ScopedOverride useVirtualPorts (service);

    MidiInterfaceClass transport (true, false);
    transport.setOutputDevice (1);

    OrbelundFirmwareClass image;
    image.setFullSpeed (fullSpeed ? 1 : 0);
    BasicSysexProtocolClass protocol (&transport, &image);

    auto* messageManager = juce::MessageManager::getInstance();
    messageManager->runDispatchLoopUntil (50);

    const auto cpuStart = processCpuMilliseconds();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();

    protocol.Upload();

    while (protocol.isThreadRunning())
        messageManager->runDispatchLoopUntil (20);

    const auto wallMs = juce::Time::getMillisecondCounterHiRes() - wallStart;
    const auto cpuMs = processCpuMilliseconds() - cpuStart;

    const auto sent = service.sentTo (0);
    double floorMs = 0;
    int early = 0;
    std::vector<double> overMs;

    for (size_t i = 0; i < sent.size(); ++i)
    {
        const auto limit = (double) BasicSysexProtocolClass::pauseLimit ((juce::uint32) sent[i].bytes.size(), fullSpeed);
        floorMs += limit;

        if (i + 1 < sent.size())
        {
            const auto gapMs = (double) (sent[i + 1].microseconds - sent[i].microseconds) / 1000.0;
            early += gapMs < limit - 1.0 ? 1 : 0;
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
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const bool normalOk = runOnePace (false);
    const bool fullOk = runOnePace (true);
    return normalOk && fullOk ? 0 : 1;
}
