#include "support/AppRun.h"
#include "support/MessageChecks.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

// The whole update from the keyboard alone, in a session with a window manager: nothing is
// clicked until the window is closed at the end.
TEST (KeyboardUpdate, KeysAloneFromTheOpenedWindowToTheCompletedUpdateAndTheHelpWindow)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    WindowManager manager;
    AppRun run ({});
    auto& capture = run.capture;
    auto& app = run.app;
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    // The manager gives the new window the input focus, and the window takes it as it is:
    // no click first.
    ASSERT_TRUE (waitUntil ([&] { return focusedWindow() == window; }))
        << "the main window never had the input focus; " << visibleWindows();

    const auto ringOn = [&] (const std::string& widget)
    { return waitUntil ([&] { return showsFocusRing (window, widget); }); };

    // The first Tab reaches the port selector, whose arrow keys pick from its list:
    // "(Disconnected)", then port 1, then port 2.
    EXPECT_FALSE (showsFocusRing (window, "selector"));
    pressKeys ("Tab");
    ASSERT_TRUE (ringOn ("selector")) << "Tab did not reach the port selector";
    pressKeys ("Down Down");
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << app.standardError();

    // Space presses the focused update button; the whole image goes to port 2.
    pressKeys ("Tab");
    ASSERT_TRUE (ringOn ("update"));
    pressKeys ("space");
    ASSERT_TRUE (waitUntil ([&] { return capture.messagesOf (2).size() == 297; }))
        << capture.messagesOf (2).size() << " messages sent to port 2; " << app.standardError();
    EXPECT_TRUE (sameMessages (capture.messagesOf (2), builtInImage()));
    EXPECT_FALSE (capture.hasFile (1));
    EXPECT_FALSE (capture.hasFile (3));

    // The button had the focus when it was pressed, lost it while disabled, and has it back.
    EXPECT_TRUE (ringOn ("update")) << "no focus ring on the update button after the update";

    // Return presses the help button, Escape hides the help window again, and the focus is
    // where it was.
    pressKeys ("Tab");
    ASSERT_TRUE (ringOn ("help"));
    pressKeys ("Return");
    ASSERT_FALSE (waitForWindowNamed ("^Firmware Update Help$", true).empty()) << "Return did not show help";
    pressKeys ("Escape");
    EXPECT_TRUE (waitUntil ([] { return windowsNamed ("^Firmware Update Help$", true).empty(); }))
        << "Escape did not hide the help window";
    EXPECT_TRUE (ringOn ("help")) << "the input focus is on " << focusedWindow() << "; " << visibleWindows();

    EXPECT_EQ (app.standardError().find ("alert"), std::string::npos) << app.standardError();
    pressCloseButton (window);
    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (0));
}
