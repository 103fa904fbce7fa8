/*
 * Checks that time differences wrap with the 32-bit millisecond counter and that a wait lasts at
 * least as long as asked.
 */
#include "upload/QvTime.h"

#include <gtest/gtest.h>

TEST (QvTime, DifferenceIsTakenModulo2To32)
{
    struct Case
    {
        juce::uint32 newer, older, difference;
    };

    // Unsigned subtraction gives the true distance across a wrap: 5 - 4294967280 is 5 + 16 = 21.
    const Case cases[] = {
        { 1000, 400, 600 },
        { 7, 7, 0 },
        { 5, 4294967280u, 21 }, // across a wrap of the counter
        { 400, 1000, 4294967296u - 600 }, // an "older" reading that is really newer
        { 0, 4294967295u, 1 },
        { 4294967295u, 0, 4294967295u },
    };

    QvTime time;

    for (const auto& c : cases)
        EXPECT_EQ (time.QvTimeDifference (c.newer, c.older), c.difference) << c.newer << " - " << c.older;
}

TEST (QvTime, ElapsedAndWaitNeverComeEarly)
{
    QvTime time;
    const auto start = time.QvTimeGet();
    const auto startWallClock = juce::Time::getMillisecondCounterHiRes();

    time.QvTaskWait (25);

    EXPECT_GE (time.QvTimeElapsed (start), 25u);
    // Measured on a second, finer clock, which may show up to a millisecond less than the
    // whole-millisecond one.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - startWallClock, 24.0);

    const auto beforeZeroWait = juce::Time::getMillisecondCounterHiRes();
    time.QvTaskWait (0); // still sleeps once
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - beforeZeroWait, 9.0);
}
