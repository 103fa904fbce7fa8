#pragma once

#include <juce_events/juce_events.h>
#include <functional>

/** SIGINT and SIGTERM, caught while it lives instead of ending the process at once (SIGTERM)
    or quitting the message loop without stopping the upload first (JUCE's SIGINT handler),
    so that the application stops as its own close does: after the message in progress.
    The callback runs on the message thread, once, soon after the first of them. Further
    signals change nothing. On Linux the signal itself wakes the message loop, so the watch
    costs nothing while no signal comes; elsewhere the message thread looks every 50 ms.
    Message thread.
*/
class StopSignalWatch : private juce::Timer
{
public:
    explicit StopSignalWatch (std::function<void (int signalNumber)> onStopSignal);
    ~StopSignalWatch() override;

    /** "SIGINT", "SIGTERM" */
    static juce::String nameOf (int signalNumber);

private:
    void timerCallback() override;
    void deliver();

    std::function<void (int)> onStop;
    bool delivered = false;
    int wakeUpPipe[2] = { -1, -1 }; // read, write: the handler's way to wake the message loop
};
