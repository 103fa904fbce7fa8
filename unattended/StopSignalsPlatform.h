#pragma once

#include <csignal>
#include <functional>

// What the stop signals' watch does that differs between platforms. CMake picks the source
// (StopSignalsLinux.cpp, StopSignalsWindows.cpp).
namespace StopSignalsPlatform
{
/** SIGINT, SIGTERM and, where there are, SIGHUP and SIGQUIT. */
inline constexpr int stopSignals[] = { SIGINT, SIGTERM,
#ifdef SIGHUP
                                       SIGHUP,
#endif
#ifdef SIGQUIT
                                       SIGQUIT,
#endif
};

/** Keeps the stop signals from being delivered (hold) or lets those held in (release), for
    the calling thread and every thread it starts later. */
void holdBack();
void release();

/** Whether SIGHUP was ignored (nohup) before the watch began. */
bool hangUpIgnored();

/** Opens a way for the signal handler to wake the message loop, which then calls onWake on
    the message thread; false where there is none, and the watch looks now and then instead.
    wakeUpPipe: the pipe's read and write ends, -1 while closed. */
bool openWakeUp (int (&wakeUpPipe)[2], std::function<void()> onWake);
void closeWakeUp (int (&wakeUpPipe)[2]);

/** Called by the signal handler: may do only what a handler may. */
void wakeFromHandler();
} // namespace StopSignalsPlatform
