#pragma once

#include <functional>

/** Set once from the command line while the panel is built (message thread), before any
    upload thread starts: under --autoupdate the panel's completed upload ends the run. */
extern bool autoupdate;

/** Asks the running application to quit, from any thread. */
void requestApplicationQuit();

/** Replaces what requestApplicationQuit does; an empty function restores the real one,
    which calls systemRequestedQuit() on the running JUCEApplication. For tests. */
void setQuitRequestHandler (std::function<void()> handler);
