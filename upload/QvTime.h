#pragma once

#include <juce_core/juce_core.h>

/** Millisecond timing on JUCE's 32-bit millisecond counter. Stateless: any thread. */
class QvTime : public juce::Time
{
public:
    /** The millisecond counter now. */
    juce::uint32 QvTimeGet() const;

    /** newer - older in milliseconds, modulo 2^32, so a wrap of the counter between the
        two readings still gives the true interval. */
    juce::uint32 QvTimeDifference (juce::uint32 newer, juce::uint32 older) const;

    /** Milliseconds since an earlier reading. */
    juce::uint32 QvTimeElapsed (juce::uint32 since) const;

    /** Sleeps in 10 ms steps until at least the given time has passed; always sleeps once. */
    void QvTaskWait (juce::uint32 milliseconds) const;
};
