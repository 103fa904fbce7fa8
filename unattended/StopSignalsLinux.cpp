#include "StopSignalsPlatform.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
std::atomic<int> wakeUpFd { -1 }; // the write end of the watch's pipe, or -1: read by the handler
static_assert (std::atomic<int>::is_always_lock_free);

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset (&set);

    for (const auto signalNumber : StopSignalsPlatform::stopSignals)
        sigaddset (&set, signalNumber);

    return set;
}

void emptyPipe (int readEnd)
{
    char bytes[8];

    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
    {
    }
}
} // namespace

namespace StopSignalsPlatform
{
void holdBack()
{
    const auto held = stopSignalSet();
    pthread_sigmask (SIG_BLOCK, &held, nullptr);
}

void release()
{
    const auto held = stopSignalSet();
    pthread_sigmask (SIG_UNBLOCK, &held, nullptr);
}

bool hangUpIgnored()
{
    struct sigaction hangUp = {};
    return sigaction (SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN;
}

bool openWakeUp (int (&wakeUpPipe)[2], std::function<void()> onWake)
{
    // The handler wakes the message loop through a pipe, whose reading end the loop polls
    // with its own.
    if (::pipe2 (wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    wakeUpFd = wakeUpPipe[1];
    juce::LinuxEventLoop::registerFdCallback (wakeUpPipe[0],
                                              [onWake = std::move (onWake)] (int fd)
                                              {
                                                  emptyPipe (fd);
                                                  onWake();
                                              });
    return true;
}

void closeWakeUp (int (&wakeUpPipe)[2])
{
    if (wakeUpPipe[0] < 0)
        return;

    wakeUpFd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (wakeUpPipe[0]);
    ::close (wakeUpPipe[0]);
    ::close (wakeUpPipe[1]);
}

void wakeFromHandler()
{
    // One byte wakes the message loop: write is one of the few calls a handler may make.
    if (const auto fd = wakeUpFd.load(); fd >= 0)
    {
        const auto savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
        errno = savedErrno;
    }
}
} // namespace StopSignalsPlatform
