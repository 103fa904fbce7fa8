#pragma once

#include "MidiService.h"

#include <juce_events/juce_events.h>
#include <functional>

/** Tells, on the message thread, when the system's MIDI ports may have changed: as the MIDI
    service announces it (Linux: the sequencer's announcements, which cost nothing while the
    ports stay as they are), or, where the service cannot, at each look of a poll at the given
    interval. Several announcements before the message thread gets to them are told once.

    Message thread.
*/
class PortChangeWatch : private juce::Timer, private juce::AsyncUpdater
{
public:
    PortChangeWatch (int pollInterval, std::function<void()> onChange);
    ~PortChangeWatch() override;

    /** Whether it looks at intervals, the service announcing nothing. */
    bool isPolling() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    std::function<void()> onChange;
    std::unique_ptr<MidiService::PortChangeAnnouncements> announcements; // ends before the updater
};
