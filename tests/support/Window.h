#pragma once

#include <functional>
#include <string>

class AppProcess;

/** The app's windows on the X display, found and read with xdotool, xprop and xwininfo and
    clicked where the app lays out its widgets (tests/support/window-points.sh, which
    scripts/screenshots.sh reads too). A window is named by its X id. */

/** The ids of the windows whose title matches the pattern (an extended regular
    expression), one a line; with onlyVisible, the mapped ones only. */
std::string windowsNamed (const std::string& pattern, bool onlyVisible = false);

/** How many windows have a title that matches the pattern. */
int windowCount (const std::string& pattern);

/** The first window whose title matches the pattern, once there is one; empty when none came
    within the time. */
std::string waitForWindowNamed (const std::string& pattern, bool onlyVisible = false, int timeoutMilliseconds = 30000);

/** The first window of the process whose title names a version (the main window); empty
    while there is none. */
std::string mainWindowOf (int processId);

/** The main window of the app once it shows, found by its process: a window of a run before
    may not have gone from the display yet. Empty, failing the running test with the app's
    state, when the app ended or the time ran out without one. */
std::string waitForMainWindow (AppProcess& app, int timeoutMilliseconds = 30000);

/** The window's title as xprop prints it: in double quotes. */
std::string windowTitle (const std::string& window);

/** The window's size as "<width>x<height>". */
std::string windowSize (const std::string& window);

/** Clicks the main window's close button, again while the window stays on the display
    (a lost click), three times at most. */
void pressCloseButton (const std::string& window);

/** Whether the window is there and mapped. */
bool isViewable (const std::string& window);

/** Clicks on the main window: the update button, the help button, or port k in the output
    selector's list (opened first). */
void pressUpdateButton (const std::string& window);
void pressHelpButton (const std::string& window);

/** Opens the output selector's list and clicks port k in it; false when the list did not
    show, or did not close after the click. */
bool pickOutputPort (const std::string& window, int port);

/** Every mapped window, one a line: its id, title, position and size. For failure messages. */
std::string visibleWindows();

/** Presses the update button until the update has started, as the condition tells (the first
    message sent): a slow machine now and then loses a click. False if it never started. */
bool pressUpdateButtonUntil (const std::string& window, const std::function<bool()>& started);

/** Whether the update button shows green, the colour of an open output port (else red). */
bool updateButtonIsGreen (const std::string& window);

/** Whether the widget ("selector", "update" or "help") shows the keyboard focus ring. */
bool showsFocusRing (const std::string& window, const std::string& widget);

/** Types keys (xdotool key names, blank-separated) into the window that has the X input
    focus, as a keyboard does. */
void pressKeys (const std::string& keys);

/** The window that has the X input focus: its id, or empty when none does. */
std::string focusedWindow();

/** Clicks the help window's own close button. */
void pressHelpCloseButton (const std::string& helpWindow);
