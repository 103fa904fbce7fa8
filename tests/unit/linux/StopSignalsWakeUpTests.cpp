#include "unattended/StopSignals.h"
#include "support/MessageLoop.h"

#include <csignal>
#include <gtest/gtest.h>

// On Linux the signal wakes the message loop through a pipe; elsewhere a timer looks for it.

TEST (StopSignalWatch, TheSignalItselfWakesTheMessageLoop)
{
    std::vector<int> calls;
    StopSignalWatch watch ([&] (int signalNumber) { calls.push_back (signalNumber); });

    // No timer has to come round first: the pass of the loop right after the signal, which
    // waits for nothing, delivers it.
    std::raise (SIGINT);
    dispatchReadyMessages();
    EXPECT_EQ (calls, std::vector<int> { SIGINT });
}
