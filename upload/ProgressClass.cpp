#include "ProgressClass.h"

#include <cstring>

juce::String ProgressClass::getProgressText() const
{
    const juce::ScopedLock sl (textLock);
    return progressText;
}

double ProgressClass::roundToHundredths (double value) noexcept
{
    // Adding 1.5 * 2^52 leaves a double whose low mantissa bits are the product rounded
    // by the processor's default mode, round-half-to-even.
    const double shifted = value * 100.0 + 6755399441055744.0;
    juce::uint64 bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    const auto hundredths = (juce::int32) (juce::uint32) bits;
    return hundredths / 100.0;
}

void ProgressClass::setProgress (double value)
{
    const double rounded = roundToHundredths (value);

    if (rounded == progressValue.load())
        return;

    progressValue.store (rounded);

    // On the message thread the lock is granted at once; on an upload thread it gives up
    // when that thread is asked to exit.
    messageThreadLock.call (juce::Thread::getCurrentThread(), [this] { sendChangeMessage(); });
}

void ProgressClass::setProgressText (juce::String text)
{
    {
        const juce::ScopedLock sl (textLock);

        if (text == progressText)
            return;

        progressText = std::move (text);
    }

    sendChangeMessage();
}
