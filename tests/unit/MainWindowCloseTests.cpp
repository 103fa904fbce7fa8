#include "app/MainWindow.h"
#include "support/UploadRig.h"

#include <gtest/gtest.h>

// The window's close waits 5 s for the upload thread; a send may take far longer (up to 10 s
// of write and 10 s of drain on a sound card's port). The status and the record are read
// once the thread has ended, so that they count the message that left after the close.
TEST (MainWindow, ASendThatOutlastsTheClosesWaitIsCountedInTheRecord)
{
    VirtualPorts ports { 1 };
    QuitWatch quit { true };
    std::atomic<int> sends { 0 };
    ports.service.onSend = [&]
    {
        if (++sends == 10)
            juce::Thread::sleep (6500); // a send held up past the close's 5 s
    };

    MainWindow window (readArguments ({ "--autoupdate", "--outputid", "1" }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sends.load() >= 10; }));
    window.closeButtonPressed(); // gives up waiting with the tenth send still under way

    UpdateRecord record;
    window.describeUpdate (record, {}, "stopped as the window was closed");

    const auto sent = ports.service.sentTo (0);
    ASSERT_EQ (sent.size(), 10u);
    ASSERT_EQ (record.pedals.size(), 1u);
    EXPECT_EQ (record.pedals[0].messagesSent, 10u);
    EXPECT_EQ (record.pedals[0].result, PedalResult::interrupted);
    EXPECT_EQ (record.pedals[0].reason, "stopped as the window was closed after 10 of 297 messages, each sent whole");
    EXPECT_FALSE (window.updateCompleted());
}

// The window's end under --autoupdate: the completed update asks the application to quit,
// once, and only then.
TEST (MainWindow, UnderAutoupdateItsCompletedUpdateAsksTheApplicationToQuitOnce)
{
    VirtualPorts ports { 1 };
    QuitWatch quit;

    MainWindow window (readArguments ({ "--autoupdate", "--outputid", "1" }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return quit.requests > 0; }));

    EXPECT_TRUE (window.updateCompleted());
    EXPECT_EQ (ports.service.sentTo (0).size(), 297u);
    window.endUpload();
    EXPECT_EQ (quit.requests, 1);
}

