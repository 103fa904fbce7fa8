#include "StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#if JUCE_LINUX
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace
{
constexpr int stopSignals[] = { SIGINT, SIGTERM,
#ifdef SIGHUP
                                SIGHUP
#endif
};

#if JUCE_LINUX
sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset (&set);

    for (const auto signalNumber : stopSignals)
        sigaddset (&set, signalNumber);

    return set;
}
#endif

// Written in the handler, so lock-free.
std::atomic<int> caught { 0 }; // the first stop signal
std::atomic<int> wakeUpFd { -1 }; // the write end of the watch's pipe, or -1
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void noteStopSignal (int signalNumber)
{
    int none = 0;

    if (!caught.compare_exchange_strong (none, signalNumber))
        return;

#if JUCE_LINUX
    // One byte wakes the message loop: write is one of the few calls a handler may make.
    if (const auto fd = wakeUpFd.load(); fd >= 0)
    {
        const auto savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        errno = savedErrno;
    }
#endif
}

#if JUCE_LINUX
void emptyPipe (int readEnd)
{
    char bytes[8];

    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
    {
    }
}
#endif
} // namespace

StopSignalWatch::StopSignalWatch (std::function<void (int)> onStopSignal)
    : onStop (std::move (onStopSignal))
{
    // A signal before this watch ended the process, went to an earlier watch, or is still
    // held back since main and comes in below.
    caught = 0;

#if JUCE_LINUX
    // A signal handler may do next to nothing; it wakes the message loop through a pipe,
    // whose reading end the loop polls with its own, so nothing runs while no signal comes.
    if (::pipe2 (wakeUpPipe, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        wakeUpFd = wakeUpPipe[1];
        juce::LinuxEventLoop::registerFdCallback (wakeUpPipe[0],
                                                  [this] (int fd)
                                                  {
                                                      emptyPipe (fd);
                                                      deliver();
                                                  });
    }
#endif

#if JUCE_LINUX
    struct sigaction hangUp = {};
    hangUpIgnored = sigaction (SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN;
#endif

    for (const auto signalNumber : stopSignals)
        if (!isLeftAlone (signalNumber))
            std::signal (signalNumber, noteStopSignal);

#if JUCE_LINUX
    // Lets in what main held back: a signal that came meanwhile is caught now, and wakes the
    // loop through the pipe as any other does.
    const auto held = stopSignalSet();
    pthread_sigmask (SIG_UNBLOCK, &held, nullptr);
#endif

    // Without the pipe (another platform, or no descriptor left) the message thread looks
    // for a signal now and then instead.
    if (wakeUpPipe[0] < 0)
        startTimer (50);
}

StopSignalWatch::~StopSignalWatch()
{
    stopTimer();

    for (const auto signalNumber : stopSignals)
        if (!isLeftAlone (signalNumber))
            std::signal (signalNumber, SIG_DFL);

#if JUCE_LINUX
    if (wakeUpPipe[0] >= 0)
    {
        wakeUpFd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (wakeUpPipe[0]);
        ::close (wakeUpPipe[0]);
        ::close (wakeUpPipe[1]);
    }
#endif
}

void StopSignalWatch::ignoreUntilExit()
{
    for (const auto signalNumber : stopSignals)
        std::signal (signalNumber, SIG_IGN);
}

void StopSignalWatch::holdBackUntilWatched()
{
#if JUCE_LINUX
    const auto held = stopSignalSet();
    pthread_sigmask (SIG_BLOCK, &held, nullptr);
#endif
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
