#include "unattended/StopSignals.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <csignal>

// That the signal itself wakes the message loop, which only Linux does, is tested in
// linux/StopSignalsWakeUpTests.cpp.

TEST (StopSignalWatch, CatchesTheFirstStopSignalAndCallsBackOnceOnTheMessageThread)
{
    std::vector<int> calls;
    StopSignalWatch watch (
        [&] (int signalNumber)
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            calls.push_back (signalNumber);
        });

    // Without the watch, the first would end this process.
    std::raise (SIGTERM);
    std::raise (SIGINT);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return !calls.empty(); }));
    pumpMessages (200);
    EXPECT_EQ (calls, std::vector<int> { SIGTERM });
    EXPECT_EQ (StopSignalWatch::nameOf (SIGTERM), "SIGTERM");
    EXPECT_EQ (StopSignalWatch::nameOf (SIGINT), "SIGINT");
}
