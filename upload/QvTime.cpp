/*
 * Intervals on the wrapping millisecond counter, from which the elapsed time and the wait are
 * built.
 */
#include "QvTime.h"

juce::uint32 QvTime::QvTimeGet() const
{
    return juce::Time::getMillisecondCounter();
}

juce::uint32 QvTime::QvTimeDifference (juce::uint32 newer, juce::uint32 older) const
{
    return newer - older; // unsigned arithmetic wraps exactly as the counter does
}

juce::uint32 QvTime::QvTimeElapsed (juce::uint32 since) const
{
    return QvTimeDifference (QvTimeGet(), since);
}

void QvTime::QvTaskWait (juce::uint32 milliseconds) const
{
    const auto start = QvTimeGet();

    // For 25 ms, two sleeps of about 10 fall short and a third ends the wait near 30.
    do
        juce::Thread::sleep (10);
    while (QvTimeDifference (QvTimeGet(), start) < milliseconds);
}
