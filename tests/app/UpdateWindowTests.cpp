#include "support/AppRun.h"
#include "support/MessageChecks.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// The whole update as a user makes it: the real window, driven from outside.
TEST (UpdateWindow, PickPortTwoAndPressUpdate)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    AppRun run ({});
    auto& capture = run.capture;
    auto& app = run.app;
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    // Red until a port is open, then green.
    EXPECT_FALSE (updateButtonIsGreen (window));
    ASSERT_TRUE (pickOutputPort (window, 2)) << "the port list did not show, or stayed open\n" << visibleWindows();
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << app.standardError();
    ASSERT_TRUE (pressUpdateButtonUntil (window, [&]
                                         { return capture.hasFile (1) || capture.hasFile (2) || capture.hasFile (3); }))
        << app.standardError();

    ASSERT_TRUE (waitUntil ([&] { return capture.messagesOf (2).size() == 297; })) << app.standardError();

    EXPECT_TRUE (sameMessages (capture.messagesOf (2), builtInImage()));
    EXPECT_FALSE (capture.hasFile (1));
    EXPECT_FALSE (capture.hasFile (3));
    EXPECT_EQ (app.standardError().find ("alert"), std::string::npos) << app.standardError();

    // The help button shows the help window, centred over the main window; its own close
    // button hides it.
    pressHelpButton (window);
    const auto help = waitForWindowNamed ("^Firmware Update Help$", true);
    ASSERT_FALSE (help.empty());
    EXPECT_EQ (windowSize (help), "550x400");
    pressHelpCloseButton (help);
    EXPECT_TRUE (waitUntil ([] { return windowsNamed ("^Firmware Update Help$", true).empty(); }));

    pressCloseButton (window);
    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (0));
}

// The pedal pulled out while its port is chosen and the window waits: the button turns red
// by itself, the list no longer has it, a press sends nothing there, and another port takes
// the update.
TEST (UpdateWindow, PortUnpluggedWhileChosenTurnsTheButtonRedAndAnotherPortTakesTheUpdate)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";
    TempFolder files;
    const auto unplugFile = files.folder.getChildFile ("unplugged");
    AppRun run ({}, { { "BRELLOMAT_VIRTUAL_UNPLUG", unplugFile.getFullPathName().toStdString() } });
    auto& capture = run.capture;
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (pickOutputPort (window, 2)) << "the port list did not show, or stayed open\n" << visibleWindows();
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << run.app.standardError();

    ASSERT_TRUE (unplugFile.replaceWithText ("2\n"));
    ASSERT_TRUE (waitUntil ([&] { return !updateButtonIsGreen (window); })) << run.app.standardError();

    // The look that let the port go brought the list up to the ports there are: "Virtual Out 3"
    // is second now.
    pressUpdateButton (window);
    ASSERT_TRUE (pickOutputPort (window, 2)) << "the port list did not show, or stayed open\n" << visibleWindows();
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << run.app.standardError();
    ASSERT_TRUE (pressUpdateButtonUntil (window, [&] { return capture.hasFile (3); })) << run.app.standardError();

    EXPECT_FALSE (capture.hasFile (2));
    EXPECT_EQ (run.app.standardError().find ("alert"), std::string::npos) << run.app.standardError();

    pressCloseButton (window);
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (0));
    EXPECT_FALSE (capture.hasFile (2));
}
