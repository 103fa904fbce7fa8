#pragma once

#include "MessageThreadLock.h"

#include <juce_events/juce_events.h>
#include <atomic>

/** How far an upload has come and what it is doing, announced to listeners as change
    messages. The fraction is kept to hundredths, so a whole upload broadcasts at most
    about a hundred times however many messages it sends.

    Setters are called on the upload thread (and setProgress also on the message thread
    when an upload starts); getters are called on the message thread, from the
    listener's changeListenerCallback.
*/
class ProgressClass : public juce::ChangeBroadcaster
{
public:
    ProgressClass() = default;

    double getProgress() const noexcept { return progressValue.load(); }
    juce::String getProgressText() const;

    /** Rounds to hundredths (ties to even) and broadcasts only when the stored value
        changes. An upload thread that has been asked to exit skips the broadcast rather
        than wait for a message thread that may itself be waiting for it to end. */
    void setProgress (double value);

    /** Stores and broadcasts only a text that differs from the one held (case counts). */
    void setProgressText (juce::String text);

    /** value rounded to the nearest hundredth, a tie going to the even one. */
    static double roundToHundredths (double value) noexcept;

protected:
    MessageThreadLock messageThreadLock; // for the upload thread's touches of the interface

private:
    juce::String progressText; // written on the upload thread, read on the message thread
    std::atomic<double> progressValue { 0.0 };
    juce::CriticalSection textLock; // keeps the text's assignment apart from its copy

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressClass)
};
