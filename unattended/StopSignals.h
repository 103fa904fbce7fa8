#pragma once

#include <juce_events/juce_events.h>
#include <functional>

/** The stop signals a terminal or a service manager sends, SIGINT, SIGTERM, SIGHUP (the
    terminal closed) and SIGQUIT (Ctrl+\\; neither of the last two on Windows), caught while it lives instead of ending the process at
    once or quitting the message loop without stopping the upload first (JUCE's SIGINT
    handler), so that the application stops as its own close does: after the message in
    progress. The callback runs on the message thread, once, soon after the first of them.
    Further signals change nothing. On Linux the signal itself wakes the message loop, so the
    watch costs nothing while no signal comes; elsewhere the message thread looks every 50 ms.

    A SIGHUP that is ignored when the watch starts (nohup) stays ignored. Message thread.
*/
class StopSignalWatch : private juce::Timer
{
public:
    explicit StopSignalWatch (std::function<void (int signalNumber)> onStopSignal);
    ~StopSignalWatch() override;

    /** Holds the stop signals back from now until a watch starts, which then hears one that
        came meanwhile: before it, a signal would end the process without a word, or reach
        JUCE's SIGINT handler, which quits without stopping the upload. Called by main on the
        message thread before any other thread exists, so that every thread inherits it. On
        Windows there is nothing to hold back with, and this does nothing. */
    static void holdBackUntilWatched();

    /** Ignores the stop signals from now to the end of the process: once the run's outcome
        is decided and written, a signal would end the process with a status that its last
        line and its record contradict. Called as the application shuts down, before its watch
        goes (which then leaves them ignored); a SIGHUP ignored at the start stays ignored. */
    static void ignoreUntilExit();

    /** The stop signal caught so far, or 0: one that came before the update could start. */
    int caughtSoFar() const;

    /** "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT" */
    static juce::String nameOf (int signalNumber);

private:
    void timerCallback() override;
    void deliver();
    bool isLeftAlone (int signalNumber) const; // SIGHUP under nohup

    std::function<void (int)> onStop;
    bool delivered = false;
    bool hangUpIgnored = false; // SIGHUP was ignored when the watch started: left so
    int wakeUpPipe[2] = { -1, -1 }; // read, write: the handler's way to wake the message loop
};
