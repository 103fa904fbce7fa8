#pragma once

#include "PortChangeWatch.h"
#include "core/CommandLineOptions.h"

#include <juce_events/juce_events.h>
#include <functional>

/** The wait of --wait: until the output ports a command line names are all there (its choice
    of ports, chooseOutputPorts, finds no problem) or its seconds are up. It looks each time
    the system's ports change (PortChangeWatch: as the system announces it, or four times a
    second), and only while it waits.

    Message thread.
*/
class PortWait : private juce::Timer
{
public:
    ~PortWait() override;

    /** Whether the ports these options name are there now. */
    static bool portsThere (const CommandLineOptions& options);

    /** What the options wait for, for a line or a status: "the port "Plinx MIDI 1"", "port 3",
        "a port whose name contains "Plinx"", several joined with "and". */
    static juce::String whatItWaitsFor (const CommandLineOptions& options);

    /** Begins to wait for the ports these options name, up to their --wait seconds; onEnd is
        called once, on the message thread, with whether they came in time. */
    void start (const CommandLineOptions& options, std::function<void (bool portsCame)> onEnd);

    /** Ends the wait without calling onEnd. */
    void stop();

    bool isWaiting() const { return whenEnded != nullptr; }
    int getSeconds() const { return waitingFor.waitSeconds; }
    juce::String getWhatItWaitsFor() const { return whatItWaitsFor (waitingFor); }

    static constexpr int lookInterval = 250; // milliseconds, where the system announces nothing

private:
    void timerCallback() override; // the time is up
    void end (bool portsCame);

    CommandLineOptions waitingFor;
    std::function<void (bool)> whenEnded; // set while it waits
    std::unique_ptr<PortChangeWatch> watch;
};
