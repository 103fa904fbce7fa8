#include "StopSignalsPlatform.h"

// Windows has no signal mask to hold signals back with, no SIGHUP, and no descriptor the
// message loop polls: the watch looks for a caught signal every 50 ms instead.
namespace StopSignalsPlatform
{
void holdBack() {}

void release() {}

bool hangUpIgnored()
{
    return false;
}

bool openWakeUp (int (&)[2], std::function<void()>)
{
    return false;
}

void closeWakeUp (int (&)[2]) {}

void wakeFromHandler() {}
} // namespace StopSignalsPlatform
