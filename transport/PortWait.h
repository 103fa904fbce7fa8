#pragma once

#include "PortChangeWatch.h"
#include "core/CommandLineOptions.h"
#include "core/OutputPortChoice.h"

#include <juce_events/juce_events.h>
#include <functional>

/** The wait of --wait: until the output ports a command line names are all there (its choice
    of ports, chooseOutputPorts, finds no problem), until a port that came makes the choice one
    no wait can mend (a name now in several ports' names), or until its seconds are up. It
    looks each time the system's ports change (PortChangeWatch: as the system announces it,
    or four times a second), and only while it waits. Its end hands over the choice made at
    that look: the pedals it found are the ones to update, as they were listed then.

    Message thread.
*/
class PortWait : private juce::Timer
{
public:
    ~PortWait() override;

    /** The choice of ports for these options among the ports there are now. */
    static OutputPortsChoice choiceNow (const CommandLineOptions& options);

    /** Whether a wait is worth it: the ports are not all there, and a port that comes may mend that. */
    static bool mayMend (const OutputPortsChoice& choice) { return choice.onlyPortsMissing; }

    /** What the options wait for, for a line or a status: "the port "Plinx MIDI 1"", "port 3",
        "a port whose name contains "Plinx"", several joined with "and". */
    static juce::String whatItWaitsFor (const CommandLineOptions& options);

    /** Begins to wait for the ports these options name, up to their --wait seconds; onEnd is
        called once, on the message thread, with the choice at its end (no problems: they came
        in time). */
    void start (const CommandLineOptions& options, std::function<void (const OutputPortsChoice&)> onEnd);

    /** Ends the wait without calling onEnd. */
    void stop();

    bool isWaiting() const { return whenEnded != nullptr; }
    int getSeconds() const { return waitingFor.waitSeconds; }
    juce::String getWhatItWaitsFor() const { return whatItWaitsFor (waitingFor); }

    static constexpr int lookInterval = 250; // milliseconds, where the system announces nothing

private:
    void timerCallback() override; // the time is up
    void end (const OutputPortsChoice& choice);

    CommandLineOptions waitingFor;
    std::function<void (const OutputPortsChoice&)> whenEnded; // set while it waits
    std::unique_ptr<PortChangeWatch> watch;
};
