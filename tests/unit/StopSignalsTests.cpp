#include "app/StopSignals.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <csignal>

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
