// JUCE's X11 declarations (its window system, its Xlib calls), as its library was built with.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "InputWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE 7.0.5 reads the X connection's events when its socket becomes readable, and then
// until Xlib's queue is empty. But any X call on the message thread that waits for a reply
// (the tooltip window looks where the pointer is several times a second) also reads the
// events that arrived meanwhile into that queue, and the socket is not readable again
// until the server sends something more. A click that came then waited unhandled until
// the next event: in a test, minutes, until the pointer moved. Ten times a second the
// watch looks at the queue, without a call to the server; when events wait there it sends
// one of the app's windows a message of its own, which JUCE ignores. Its arrival makes the
// socket readable, and JUCE handles the whole queue in order.
struct InputWake::Watch : private juce::Timer
{
    Watch() { startTimer (100); }
    ~Watch() override { stopTimer(); }

private:
    void timerCallback() override
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr || juce::ComponentPeer::getNumPeers() == 0)
            return;

        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (x->xEventsQueued (display, QueuedAlready) == 0)
            return;

        if (wakeMessage == None)
            wakeMessage = juce::XWindowSystemUtilities::Atoms::getCreating (display, "_BRELLOMAT_WAKE");

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (::Window) juce::ComponentPeer::getPeer (0)->getNativeHandle();
        event.xclient.message_type = wakeMessage;
        event.xclient.format = 32;
        x->xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
        x->xFlush (display);
    }

    Atom wakeMessage = None;
};

InputWake::InputWake()
    : watch (std::make_unique<Watch>())
{
}

InputWake::~InputWake() = default;
