/*
 * Starts the program three times on one X display and checks that the first run keeps its single
 * window while the two later ones end by themselves, which depends on the first still running
 * until its window is closed at the end.
 */
#include "support/AppProcess.h"
#include "support/Window.h"

#include <gtest/gtest.h>

TEST (MainWindowProcess, ShowsTitledFixedWindowAsSingleInstance)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    const std::string title = "Plinx version 1.1.01 - R353";
    AppProcess first ({});

    // The title serves as an anchored pattern here, in which its dots match any character, so the
    // exact text is compared separately below.
    const auto window = waitForWindowNamed ("^" + title + "$");
    ASSERT_FALSE (window.empty()) << "no window titled \"" << title << "\"; the app " << first.state();

    EXPECT_EQ (windowTitle (window), "\"" + title + "\"");
    EXPECT_EQ (windowSize (window), "650x400");

    // A second start ends at once without a window; with --autoupdate it sent nothing: 1.
    AppProcess second ({});
    // An empty result means the process had not exited within the patience, so it is tested before
    // being dereferenced.
    const auto secondStatus = second.waitForExit (patience);
    ASSERT_TRUE (secondStatus.has_value()) << "a second instance kept running";
    EXPECT_EQ (*secondStatus, 0);
    EXPECT_EQ (second.standardError(), "Brellomat: another Brellomat is running for this user\n");

    AppProcess third ({ "--autoupdate" });
    const auto thirdStatus = third.waitForExit (patience);
    ASSERT_TRUE (thirdStatus.has_value()) << "a second instance kept running";
    EXPECT_EQ (*thirdStatus, 1);
    EXPECT_EQ (third.standardError(), "Brellomat: another Brellomat is running for this user; nothing sent\n");
    // Counted once both later starts have exited, so a window left by either would make it 2.
    EXPECT_EQ (windowCount ("^" + title + "$"), 1);
    EXPECT_TRUE (first.isRunning());

    pressCloseButton (window);
    const auto firstStatus = first.waitForExit (patience);
    ASSERT_TRUE (firstStatus.has_value()) << "the close button did not end the application";
    EXPECT_EQ (*firstStatus, 0);
    EXPECT_TRUE (windowsNamed ("^" + title + "$").empty());
}
