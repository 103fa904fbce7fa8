#include "app/InputWake.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

// JUCE's X11 declarations (its window system, its Xlib calls), as its library was built with;
// last, as Xlib's macros (None, Bool) break GoogleTest's headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct ClickTarget : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    int presses = 0;
    int releases = 0;
};

/** A press or release of button 1 at (x, y) of the window, as the server reports one. */
XEvent buttonEvent (::Display* display, ::Window window, int type, int x, int y)
{
    XEvent event {};
    auto& button = event.xbutton;
    button.type = type;
    button.display = display;
    button.window = window;
    button.root = DefaultRootWindow (display);
    button.x = x;
    button.y = y;
    button.button = Button1;
    button.state = type == ButtonRelease ? Button1Mask : 0;
    button.same_screen = True;
    return event;
}
} // namespace

// A click that an X call waiting for its reply took in with the reply sits in Xlib's queue,
// and the connection's socket has nothing more to read: JUCE looks at the queue only when the
// socket is readable. The click is put straight into the queue here, as such a call leaves
// it; nothing else is sent to the window, so only the wake can have it handled.
TEST (InputWake, AClickLeftInXlibsQueueIsHandled)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    ClickTarget target;
    target.setBounds (100, 100, 200, 100);
    target.addToDesktop (0);
    target.setVisible (true);
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) target.getPeer()->getNativeHandle();

    // What showing the window brought from the server, handled before the click.
    pumpMessages (500);

    const InputWake wake;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto release = buttonEvent (display, window, ButtonRelease, 50, 50);
        auto press = buttonEvent (display, window, ButtonPress, 50, 50);
        XPutBackEvent (display, &release);
        XPutBackEvent (display, &press); // put back last, taken first
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return target.releases == 1; })) << "the click was not handled";
    EXPECT_EQ (target.presses, 1);
}
