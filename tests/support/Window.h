#pragma once

#include "Patience.h"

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
std::string waitForWindowNamed (const std::string& pattern, bool onlyVisible = false,
                                int timeoutMilliseconds = patience);

/** The first window of the process whose title names a version (the main window); empty
    while there is none. */
std::string mainWindowOf (int processId);

/** The main window of the app once it shows, found by its process: a window of a run before
    may not have gone from the display yet. Empty, failing the running test with the app's
    state, when the app ended or the time ran out without one. */
std::string waitForMainWindow (AppProcess& app, int timeoutMilliseconds = patience);

/** The window's title as xprop prints it: in double quotes. */
std::string windowTitle (const std::string& window);

/** The window's size as "<width>x<height>". */
std::string windowSize (const std::string& window);

// The presses below make sure that the app received them (a click that never reached it is
// made again, three times at most); each fails the running test and returns false when none
// did.

/** Presses the main window's close button; false, failing the running test, when the window
    stayed on the display after the app received the press. */
bool pressCloseButton (const std::string& window);

/** Whether the window is there and mapped. */
bool isViewable (const std::string& window);

/** The update button, the help button. */
bool pressUpdateButton (const std::string& window);
bool pressHelpButton (const std::string& window);

/** Clicks the output selector once a click reaches the app, as a user would who tries to pick
    a port while the selector is off; true when the app received it and no list showed within
    a few seconds (a list that shows is closed again). A slow machine can only let a list
    that shows late through here, never fail a selector that is off. */
bool clickOutputSelectorShowsNoList (const std::string& window);

/** Presses Return in an alert box, which its OK button takes; true once the box has gone. */
bool dismissAlert (const std::string& alert);

/** Opens the output selector's list and clicks port k in it; true once the list received
    the click and closed. False, failing the running test, when the app received the click
    and the list did not show, the list received its click and did not close, or the list
    closed three times before a click reached it. */
bool pickOutputPort (const std::string& window, int port);

/** The height in pixels of the output selector's list, which grows by port_step a port (see
    window-points.sh): opened, measured and closed again by a click beside it, on the window's
    title text. -1, failing the running test, when it did not open or close. */
int portListHeight (const std::string& window);

/** How much higher the list is for each port more: port_step. */
int portListStep();

/** Every mapped window, one a line: its id, title, position and size. For failure messages. */
std::string visibleWindows();

/** Presses the update button; false, failing the running test, when the update did not start
    after the app received the press, as the condition tells (the first message sent). */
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

/** The help window's own close button. */
bool pressHelpCloseButton (const std::string& helpWindow);
