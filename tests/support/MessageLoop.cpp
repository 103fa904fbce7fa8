#include "MessageLoop.h"

#include <juce_events/juce_events.h>

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        pumpMessages (10);
    }

    return true;
}
