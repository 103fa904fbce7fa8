#pragma once

#include "upload/BasicSysexProtocolClass.h"

/** The text that reports an upload on standard error when there is no window. On a
    terminal, one line drawn again in place: a bar, the percentage, messages sent of all,
    time elapsed and time left. In a log, a line at each further tenth of the bytes. Both
    say so when no message has gone out for well over the pause that was due, so that a
    stalled upload looks different from one that is still going. Pure: it returns the text,
    the caller writes it.
*/
class UploadReport
{
public:
    /** startTime: the millisecond counter when the upload was started. */
    UploadReport (bool onTerminal, bool fullSpeed, juce::uint32 startTime);

    /** The opening line, once the image has been checked (a tally with a message count). */
    juce::String begin (const juce::String& imageTitle, const juce::String& portName,
                        const BasicSysexProtocolClass::Tally& tally) const;

    /** What to write now, at this reading of the millisecond counter; often nothing. */
    juce::String update (const BasicSysexProtocolClass::Tally& tally, juce::uint32 now);

    /** The closing line, after the line drawn in place on a terminal. */
    juce::String end (const juce::String& outcome) const;

    /** The upload is stalled once the next message is this much later than its pause. */
    static constexpr juce::uint32 stallMargin = 2000;

    /** "0:04", "12:30", "1:02:03": whole seconds, rounded down. */
    static juce::String formatDuration (juce::uint32 milliseconds);

    /** "0.5 s", "4.7 s", "351.2 s": tenths, rounded down. */
    static juce::String formatSeconds (juce::uint32 milliseconds);

    /** "47,218" */
    static juce::String formatCount (juce::uint32 count);

private:
    juce::String terminalLine (const BasicSysexProtocolClass::Tally& tally, juce::uint32 now) const;

    const bool onTerminal;
    const bool fullSpeed;
    const juce::uint32 startTime;
    juce::uint32 tenthsReported = 0; // log
    bool stallReported = false; // log
    juce::String drawn; // terminal: the line as it was last drawn
};
