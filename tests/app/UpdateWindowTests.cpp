#include "support/AppProcess.h"
#include "support/Bytes.h"
#include "support/Capture.h"
#include "support/Window.h"

#include <gtest/gtest.h>

// The whole update as a user makes it: the real window, driven from outside.
TEST (UpdateWindow, PickPortTwoAndPressUpdate)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    CaptureFolder capture;
    AppProcess app ({}, { { "BRELLOMAT_VIRTUAL_MIDI", "3" },
                          { "BRELLOMAT_CAPTURE_DIR", capture.folder.getFullPathName().toStdString() },
                          { "BRELLOMAT_ALERTS", "stderr" } });

    const auto window = waitForWindowNamed ("^Plinx version");
    ASSERT_FALSE (window.empty()) << "no main window; the app " << app.state();

    // Red until a port is open, then green.
    EXPECT_FALSE (updateButtonIsGreen (window));
    pickOutputPort (window, 2);
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << app.standardError();
    ASSERT_TRUE (pressUpdateButtonUntil (window, [&]
                                         { return capture.hasFile (1) || capture.hasFile (2) || capture.hasFile (3); }))
        << app.standardError();

    ASSERT_TRUE (waitUntil ([&] { return capture.messagesOf (2).size() == 297; }, 120000)) << app.standardError();

    EXPECT_EQ (joined (capture.messagesOf (2)), builtInImage());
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
    EXPECT_TRUE (waitUntil ([] { return windowsNamed ("^Firmware Update Help$", true).empty(); }, 10000));

    pressCloseButton (window);
    EXPECT_EQ (app.waitForExit (15000), std::optional<int> (0));
}
