/*
 * Brings port changes to the message thread, by async update from the service's announcements or,
 * failing those, by timer.
 */
#include "PortChangeWatch.h"

PortChangeWatch::PortChangeWatch (int pollInterval, std::function<void()> callback)
    : onChange (std::move (callback))
{
    JUCE_ASSERT_MESSAGE_THREAD

    announcements = MidiService::instance().announcePortChanges ([this] { triggerAsyncUpdate(); });

    if (announcements == nullptr)
        startTimer (pollInterval);
}

PortChangeWatch::~PortChangeWatch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    announcements = nullptr; // no announcement comes after this
    // Cancelled after the subscription ends, since an announcement could otherwise queue another
    // update.
    cancelPendingUpdate();
    stopTimer();
}

void PortChangeWatch::timerCallback()
{
    onChange();
}

void PortChangeWatch::handleAsyncUpdate()
{
    onChange();
}
