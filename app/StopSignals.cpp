#include "StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#if JUCE_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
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
    caught = 0; // a signal before this watch ended the process or went to an earlier watch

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

    std::signal (SIGINT, noteStopSignal);
    std::signal (SIGTERM, noteStopSignal);

    // Without the pipe (another platform, or no descriptor left) the message thread looks
    // for a signal now and then instead.
    if (wakeUpPipe[0] < 0)
        startTimer (50);
}

StopSignalWatch::~StopSignalWatch()
{
    stopTimer();
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);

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
