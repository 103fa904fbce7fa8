#include "StopSignals.h"
#include "StopSignalsPlatform.h"

#include <atomic>

using StopSignalsPlatform::stopSignals;

namespace
{
// Written in the handler, so lock-free.
std::atomic<int> caught { 0 }; // the first stop signal
static_assert (std::atomic<int>::is_always_lock_free);

bool ignoredUntilExit = false; // message thread

extern "C" void noteStopSignal (int signalNumber)
{
    int none = 0;

    if (caught.compare_exchange_strong (none, signalNumber))
        StopSignalsPlatform::wakeFromHandler();
}
} // namespace

StopSignalWatch::StopSignalWatch (std::function<void (int)> onStopSignal)
    : onStop (std::move (onStopSignal))
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A signal before this watch ended the process, went to an earlier watch, or is still
    // held back since main and comes in below.
    caught = 0;

    // A signal handler may do next to nothing; where it can wake the message loop, nothing
    // runs while no signal comes.
    const auto wakesTheLoop = StopSignalsPlatform::openWakeUp (wakeUpPipe, [this] { deliver(); });
    hangUpIgnored = StopSignalsPlatform::hangUpIgnored();

    for (const auto signalNumber : stopSignals)
        if (!isLeftAlone (signalNumber))
            std::signal (signalNumber, noteStopSignal);

    // Lets in what main held back: a signal that came meanwhile is caught now, and wakes the
    // loop as any other does.
    StopSignalsPlatform::release();

    // Without a way to wake the loop (another platform, or no descriptor left) the message
    // thread looks for a signal now and then instead.
    if (!wakesTheLoop)
        startTimer (50);
}

StopSignalWatch::~StopSignalWatch()
{
    stopTimer();

    // Once the run's outcome is decided the signals stay ignored: a default handler put back
    // even for a moment would let one end the process with another status.
    for (const auto signalNumber : stopSignals)
        if (!isLeftAlone (signalNumber) && !ignoredUntilExit)
            std::signal (signalNumber, SIG_DFL);

    StopSignalsPlatform::closeWakeUp (wakeUpPipe);
}

void StopSignalWatch::ignoreUntilExit()
{
    ignoredUntilExit = true;

    for (const auto signalNumber : stopSignals)
        std::signal (signalNumber, SIG_IGN);
}

void StopSignalWatch::holdBackUntilWatched()
{
    StopSignalsPlatform::holdBack();
}

int StopSignalWatch::caughtSoFar() const
{
    return caught.load();
}

bool StopSignalWatch::isLeftAlone (int signalNumber) const
{
#ifdef SIGHUP
    return signalNumber == SIGHUP && hangUpIgnored;
#else
    juce::ignoreUnused (signalNumber);
    return false;
#endif
}

juce::String StopSignalWatch::nameOf (int signalNumber)
{
    switch (signalNumber)
    {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
        case SIGHUP: return "SIGHUP";
#endif
#ifdef SIGQUIT
        case SIGQUIT: return "SIGQUIT";
#endif
        default: return "signal " + juce::String (signalNumber);
    }
}

void StopSignalWatch::timerCallback()
{
    deliver();
}

void StopSignalWatch::deliver()
{
    if (const auto signalNumber = caught.load(); signalNumber != 0 && !delivered)
    {
        delivered = true;
        stopTimer();
        onStop (signalNumber);
    }
}
