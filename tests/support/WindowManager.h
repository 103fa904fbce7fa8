#pragma once

#include "AppProcess.h"

#include <memory>

/** Debian's openbox on the test's X display, as a desktop session has a window manager:
    it frames, places and focuses the windows that are mapped while it runs, and takes over
    those already mapped when it starts. Ended (and waited for) when the object goes. */
class WindowManager
{
public:
    /** Starts it; with waitUntilReady, returns once it manages the screen (or the test has
        failed saying why not). */
    explicit WindowManager (bool waitUntilReady = true);
    ~WindowManager();

    /** Whether a window manager announces itself on the screen's root window and its
        announcing window exists. */
    static bool isRunning();

    AppProcess& process() { return *openbox; }

    /** Makes the manager look at its queue of requests. openbox 3.6 leaves a request that
        came while it was starting (a window's map request, a move or resize) in its queue
        until some later event reaches it, also for clients other than the app (xev's
        window stays unmapped the same way); in a desktop session other events soon come,
        on a test's display none may. A property changed on the root window is such an event. */
    static void wake();

private:
    std::unique_ptr<AppProcess> openbox;
};

/** Whether the window manager has taken the window in (it sets the window's WM_STATE). */
bool isManaged (const std::string& window);
