#pragma once

#include "upload/BasicSysexProtocolClass.h"

/** The text that reports an upload on standard error when there is no window. On a
    terminal, one line drawn again in place: a bar, the percentage, messages sent of all,
    time elapsed and time left, never wider than the terminal less one column (a line that
    reached the last column would wrap, and each redraw would scroll). In a narrower terminal
    the bar shrinks, then the elapsed time goes, then the word "messages", the bar and the
    count. The time left is what the rate measured so far (bytes sent over the time taken)
    gives for the bytes still to go, and at least what is left of the pause under way; the
    schedule's estimate serves only before the first message and in the opening line. In a
    log, a line at each further tenth of the bytes. Both say so when no message has gone out
    for well over the pause that was due, so that a stalled upload looks different from one
    that is still going. Pure: it returns the text, the caller writes it.

    With several pedals at once each has a report of its own, labelled with its port: every
    line of the log begins with the label, and on a terminal the caller draws each pedal's
    line (terminalLine) in a block of its own (ProgressBoard).
*/
class UploadReport
{
public:
    /** startTime: the millisecond counter when the upload was started. pedalLabel, when
        given, begins every line after "Brellomat: " (as "<label>: "). */
    UploadReport (bool onTerminal, bool fullSpeed, juce::uint32 startTime, const juce::String& pedalLabel = {});

    /** The opening line, once the image has been checked (a tally with a message count).
        A labelled report leaves the port to its label; portDescription: "\"Plinx MIDI 1\" (serial 0002)". */
    juce::String begin (const juce::String& imageTitle, const juce::String& portDescription,
                        const BasicSysexProtocolClass::Tally& tally) const;

    /** The terminal's width in columns from now on, read again before each redraw; 0 when it
        is not known, taken as 80. */
    void setTerminalColumns (int columns);

    /** What to write now, at this reading of the millisecond counter; often nothing. */
    juce::String update (const BasicSysexProtocolClass::Tally& tally, juce::uint32 now);

    /** The closing line, after the line drawn in place on a terminal. */
    juce::String end (const juce::String& outcome) const;

    /** The line drawn in place on a terminal at this reading of the counter, fitted to the
        columns last set, without the carriage return and blanks of update(). */
    juce::String terminalLine (const BasicSysexProtocolClass::Tally& tally, juce::uint32 now) const;

    /** The upload is stalled once the next message is this much later than its pause. */
    static constexpr juce::uint32 stallMargin = 2000;

    /** "0:04", "12:30", "1:02:03": whole seconds, rounded down. */
    static juce::String formatDuration (juce::uint32 milliseconds);

    /** "0.5 s", "4.7 s", "351.2 s": tenths, rounded down. */
    static juce::String formatSeconds (juce::uint32 milliseconds);

    /** "47,218" */
    static juce::String formatCount (juce::uint32 count);

    /** The bar's cells on a wide terminal, and the fewest it is drawn with. */
    static constexpr int barCells = 24;
    static constexpr int fewestBarCells = 10;

private:
    juce::uint32 timeLeft (const BasicSysexProtocolClass::Tally& tally, juce::uint32 now) const;
    int lineLimit() const; // the widest line the terminal shows without wrapping

    const bool onTerminal;
    const bool fullSpeed;
    const juce::uint32 startTime;
    const juce::String label; // the pedal's, or ""
    const juce::String prefix; // "Brellomat: ", and the label
    juce::uint32 tenthsReported = 0; // log
    bool stallReported = false; // log
    int terminalColumns = 0; // terminal; 0: not known
    juce::String drawn; // terminal: the line as it was last drawn
};
