#include "support/AppProcess.h"
#include "support/TempFolder.h"
#include "support/Window.h"

#include <gtest/gtest.h>

TEST (MainWindowProcess, ShowsTitledFixedWindowAsSingleInstance)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    const std::string title = "Plinx version 1.1.01 - R353";
    AppProcess first ({});

    const auto window = waitForWindowNamed ("^" + title + "$");
    ASSERT_FALSE (window.empty()) << "no window titled \"" << title << "\"; the app " << first.state();

    EXPECT_EQ (windowTitle (window), "\"" + title + "\"");
    EXPECT_EQ (windowSize (window), "650x400");

    // A second start opens no window: started as from a menu, whose standard error nobody
    // reads, it says why in a box and ends with 1 once the box is dismissed; with --autoupdate
    // it sent nothing: 1.
    AppProcess second ({});
    const auto box = waitForWindowNamed ("^Brellomat$", true);
    ASSERT_FALSE (box.empty()) << "no box from the second start, which " << second.state();
    EXPECT_EQ (windowCount ("^" + title + "$"), 1);
    ASSERT_TRUE (dismissAlert (box)) << second.state();
    const auto secondStatus = second.waitForExit (patience);
    ASSERT_TRUE (secondStatus.has_value()) << "a second instance kept running";
    EXPECT_EQ (*secondStatus, 1);
    EXPECT_EQ (second.standardError(), "Brellomat: another Brellomat is running for this user\n");

    AppProcess third ({ "--autoupdate" });
    const auto thirdStatus = third.waitForExit (patience);
    ASSERT_TRUE (thirdStatus.has_value()) << "a second instance kept running";
    EXPECT_EQ (*thirdStatus, 1);
    EXPECT_EQ (third.standardError(), "Brellomat: another Brellomat is running for this user; nothing sent\n");

    // Nor does it write the record asked for: the one there from an earlier run stays, and
    // the line says it is not this run's.
    const TempFolder files;
    const auto record = files.file ("record.json");
    ASSERT_TRUE (record.replaceWithText ("an earlier run's record"));
    AppProcess fourth ({ "--autoupdate", "--no-window", "--outputid", "1", "--report",
                         record.getFullPathName().toStdString() });
    EXPECT_EQ (fourth.waitForExit (patience), std::optional<int> (1));
    EXPECT_EQ (fourth.standardError(), "Brellomat: another Brellomat is running for this user; nothing sent; no record "
                                       "written to " + record.getFullPathName().toStdString() + "\n");
    EXPECT_EQ (record.loadFileAsString(), "an earlier run's record");
    EXPECT_EQ (windowCount ("^" + title + "$"), 1);
    EXPECT_TRUE (first.isRunning());

    pressCloseButton (window);
    const auto firstStatus = first.waitForExit (patience);
    ASSERT_TRUE (firstStatus.has_value()) << "the close button did not end the application";
    EXPECT_EQ (*firstStatus, 0);
    EXPECT_TRUE (windowsNamed ("^" + title + "$").empty());
}
