#pragma once

#include <memory>

/** Sees that the input the window system has delivered to the app is handled as it comes,
    not only once some later event arrives (InputWakeLinux.cpp says why that can happen).
    Made and deleted on the message thread; a member of the main window, so it works for as
    long as the app has windows. Nothing to do on Windows. */
class InputWake
{
public:
    InputWake();
    ~InputWake();

private:
    struct Watch;
    std::unique_ptr<Watch> watch;
};
