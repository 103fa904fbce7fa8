/*
 * Pins down how a progress value and its text are stored and announced to listeners. A value is
 * rounded to hundredths before it is compared with the stored one, so only a difference that
 * survives rounding is a change; text is compared as it stands. Changes are announced through the
 * message loop, so each test pumps messages before it reads the listener's count, and several
 * changes made before one pump arrive as one call.
 */
#include "support/Listeners.h"
#include "support/MessageLoop.h"
#include "upload/ProgressClass.h"

#include <gtest/gtest.h>

namespace
{
struct RoundingCase
{
    double value, stored;
};
} // namespace

TEST (ProgressClass, RoundsToHundredthsWithTiesToEven)
{
    // Ties go to the even hundredth: 0.125 is 12.5 hundredths and becomes 0.12, while 0.375 is
    // 37.5 and becomes 0.38. 47048 / 47218 is about 0.9964, so the stored value reads 1.0 before
    // the quotient does.
    const RoundingCase cases[] = {
        { 0.125, 0.12 },
        { 0.375, 0.38 },
        { 0.005, 0.0 },
        { 0.015, 0.02 },
        { 0.995, 1.0 },
        { 0.994, 0.99 },
        { 1.0, 1.0 },
        { 0.5, 0.5 },
        { 0.126, 0.13 },
        { 47049.0 / 47218.0, 1.0 },
        { 47048.0 / 47218.0, 1.0 },
        { 46900.0 / 47218.0, 0.99 },
        { -0.004, 0.0 },
    };

    for (const auto& c : cases)
    {
        ProgressClass progress;
        progress.setProgress (0.42); // something other than the expected value
        progress.setProgress (c.value);
        EXPECT_EQ (progress.getProgress(), c.stored) << "setProgress (" << c.value << ")";
    }
}

TEST (ProgressClass, BroadcastsOncePerStoredChange)
{
    ProgressClass progress;
    ChangeLog listener (progress);

    progress.setProgress (0.0); // equal to the initial value: nothing stored
    progress.setProgress (0.004); // rounds to 0.0: nothing stored
    pumpMessages();
    EXPECT_EQ (listener.calls, 0);

    progress.setProgress (0.5);
    pumpMessages();
    EXPECT_EQ (listener.calls, 1);

    progress.setProgress (0.501); // still 0.5
    progress.setProgressText ("Uploading firmware");
    pumpMessages();
    EXPECT_EQ (listener.calls, 2);

    progress.setProgressText ("Uploading firmware");
    pumpMessages();
    EXPECT_EQ (listener.calls, 2);

    progress.setProgressText ("uploading firmware"); // case counts
    pumpMessages();
    EXPECT_EQ (listener.calls, 3);
    EXPECT_EQ (progress.getProgressText(), "uploading firmware");
}

TEST (ProgressClass, CoalescedBroadcastsShowTheLatestValues)
{
    ProgressClass progress;
    ChangeLog listener (progress);

    progress.setProgress (0.1);
    progress.setProgress (0.2);
    progress.setProgressText ("Update completed");
    progress.setProgress (0.3);
    pumpMessages();

    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (progress.getProgress(), 0.3);
    EXPECT_EQ (progress.getProgressText(), "Update completed");
}

TEST (ProgressClassConcurrency, UploadThreadBroadcastsUnderTheMessageLock)
{
    ProgressClass progress;
    ChangeLog listener (progress);

    struct Writer : juce::Thread
    {
        explicit Writer (ProgressClass& p)
            : Thread ("writer"),
              target (p)
        {
        }
        void run() override
        {
            for (int k = 1; k <= 100; ++k)
            {
                target.setProgress (k / 100.0);
                target.setProgressText ("step " + juce::String (k));
            }
        }
        ProgressClass& target;
    } writer (progress);

    writer.startThread();
    // Waits by running the message loop, not by blocking, so that whatever the writer needs from
    // the message thread is served while it runs.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return !writer.isThreadRunning(); }));
    pumpMessages();

    EXPECT_EQ (progress.getProgress(), 1.0);
    EXPECT_EQ (progress.getProgressText(), "step 100");
    // How many of the up to 200 changes merge into one call depends on timing, so only a lower
    // bound holds.
    EXPECT_GE (listener.calls, 1);
}
