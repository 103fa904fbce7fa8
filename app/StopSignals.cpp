#include "StopSignals.h"

#include <atomic>
#include <csignal>

namespace
{
std::atomic<int> caught { 0 }; // the first stop signal; written in the handler, so lock-free
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void noteStopSignal (int signalNumber)
{
    int none = 0;
    caught.compare_exchange_strong (none, signalNumber);
}
} // namespace

StopSignalWatch::StopSignalWatch (std::function<void (int)> onStopSignal)
    : onStop (std::move (onStopSignal))
{
    std::signal (SIGINT, noteStopSignal);
    std::signal (SIGTERM, noteStopSignal);

    // A signal handler may do next to nothing; the message thread looks for it instead.
    startTimer (50);
}

StopSignalWatch::~StopSignalWatch()
{
    stopTimer();
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
}

juce::String StopSignalWatch::nameOf (int signalNumber)
{
    switch (signalNumber)
    {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "signal " + juce::String (signalNumber);
    }
}

void StopSignalWatch::timerCallback()
{
    if (const auto signalNumber = caught.load())
    {
        stopTimer();
        onStop (signalNumber);
    }
}
