#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of its message loop: waits for the next event and dispatches it. Unlike
// runDispatchLoopUntil, which sleeps 1 ms whenever the queue is empty, it answers a waiting
// thread's message-thread lock at once, as the application's loop does.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Wakes the loop now and then, so that a condition or the time is looked at again. */
struct WakeUp : juce::Timer
{
    WakeUp() { startTimer (5); }
    ~WakeUp() override { stopTimer(); }
    void timerCallback() override {}
};
} // namespace

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const WakeUp wakeUp;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::dispatchNextMessageOnSystemQueue (false);
    }

    return true;
}

void pumpMessages (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

bool dispatchReadyMessages()
{
    return juce::dispatchNextMessageOnSystemQueue (true);
}
