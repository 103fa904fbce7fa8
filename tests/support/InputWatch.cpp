#include "InputWatch.h"

#include "Patience.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** One pointer event as the app's connection got it. */
struct Delivered
{
    int type; // MotionNotify, EnterNotify, ButtonPress, ButtonRelease
    int button; // for presses and releases
    Window window; // the window the event was reported on
    int rootX, rootY; // on the screen
};

Window windowId (const std::string& window)
{
    return (Window) std::stoul (window);
}

// Xlib's own handler ends the process on an error, as for a window that has gone by the
// time it is watched; while a trap is set, an error is counted instead.
std::atomic<int> xErrors { 0 };

int countError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

struct ErrorTrap
{
    ErrorTrap()
        : before (xErrors.load()),
          previous (XSetErrorHandler (countError))
    {
    }

    ~ErrorTrap() { XSetErrorHandler (previous); }

    /** Whether a request made on the display since the trap was set failed. */
    bool caught (Display* display)
    {
        XSync (display, False);
        return xErrors.load() != before;
    }

    const int before;
    const XErrorHandler previous;
};
} // namespace

// RECORD needs two connections: one on which the context is enabled, which then carries only
// the recorded data, and one to make and end the context.
struct InputWatch::Recording
{
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    std::thread reader;

    std::mutex lock;
    std::condition_variable changed;
    bool started = false; // guarded by lock
    std::vector<Delivered> events; // guarded by lock

    static void record (XPointer self, XRecordInterceptData* intercepted)
    {
        auto& recording = *reinterpret_cast<Recording*> (self);

        if (intercepted->category == XRecordStartOfData)
        {
            std::lock_guard<std::mutex> guard (recording.lock);
            recording.started = true;
            recording.changed.notify_all();
        }
        else if (intercepted->category == XRecordFromServer && intercepted->data_len * 4 >= sizeof (xEvent))
        {
            const auto& event = *reinterpret_cast<const xEvent*> (intercepted->data);
            const auto type = event.u.u.type & 0x7f; // less the bit of an event sent by a client
            const auto& pointer = event.u.keyButtonPointer;
            std::lock_guard<std::mutex> guard (recording.lock);

            if (type == EnterNotify)
                recording.events.push_back (
                    { type, 0, event.u.enterLeave.event, event.u.enterLeave.rootX, event.u.enterLeave.rootY });
            else
                recording.events.push_back ({ type, event.u.u.detail, pointer.event, pointer.rootX, pointer.rootY });

            recording.changed.notify_all();
        }

        XRecordFreeData (intercepted);
    }

    bool waitFor (int timeoutMilliseconds, const std::function<bool (const std::vector<Delivered>&)>& condition)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds),
                                 [&] { return condition (events); });
    }
};

InputWatch::InputWatch (const std::string& window)
    : recording (std::make_unique<Recording>())
{
    auto& r = *recording;
    r.control = XOpenDisplay (nullptr);
    r.data = XOpenDisplay (nullptr);
    int major = 0, minor = 0;

    if (r.control == nullptr || r.data == nullptr || !XRecordQueryVersion (r.control, &major, &minor))
    {
        ADD_FAILURE() << "no X display with the RECORD extension to watch the app's input";
        return;
    }

    XRecordRange* range = XRecordAllocRange();
    range->delivered_events.first = ButtonPress; // ButtonPress, ButtonRelease, MotionNotify, EnterNotify
    range->delivered_events.last = EnterNotify;
    XRecordClientSpec client = windowId (window); // the client that made this window
    ErrorTrap trap;
    r.context = XRecordCreateContext (r.control, 0, &client, 1, &range, 1);
    XFree (range);

    if (trap.caught (r.control) || r.context == 0)
    {
        ADD_FAILURE() << "no input to watch of window " << window << ": it has gone, or the app has";
        r.context = 0;
        return;
    }

    r.reader = std::thread ([&r] { XRecordEnableContext (r.data, r.context, &Recording::record, (XPointer) &r); });

    std::unique_lock<std::mutex> guard (r.lock);

    if (!r.changed.wait_for (guard, std::chrono::milliseconds (patience), [&r] { return r.started; }))
        ADD_FAILURE() << "the X server did not start recording";
}

InputWatch::~InputWatch()
{
    auto& r = *recording;

    if (r.reader.joinable())
    {
        // Ends XRecordEnableContext on the data connection, which returns on the reader.
        XRecordDisableContext (r.control, r.context);
        XSync (r.control, False);
        r.reader.join();
    }

    if (r.context != 0)
        XRecordFreeContext (r.control, r.context);

    if (r.data != nullptr)
        XCloseDisplay (r.data);

    if (r.control != nullptr)
        XCloseDisplay (r.control);
}

bool InputWatch::isWatching() const
{
    return recording->reader.joinable();
}

bool InputWatch::waitForPointerAt (const std::string& window, int x, int y, int timeoutMilliseconds)
{
    if (!isWatching())
        return false;

    int rootX = 0, rootY = 0;
    Window child = 0;
    auto* display = recording->control;
    ErrorTrap trap;

    if (!XTranslateCoordinates (display, windowId (window), DefaultRootWindow (display), x, y, &rootX, &rootY,
                                &child) ||
        trap.caught (display))
        return false;

    // On whichever of the app's windows is there: a list it opened may lie over the window.
    return recording->waitFor (timeoutMilliseconds,
                               [&] (const std::vector<Delivered>& events)
                               {
                                   for (const auto& e : events)
                                       if ((e.type == MotionNotify || e.type == EnterNotify) && e.rootX == rootX &&
                                           e.rootY == rootY)
                                           return true;

                                   return false;
                               });
}

bool InputWatch::waitForClickOn (const std::string& window, int timeoutMilliseconds)
{
    const auto id = windowId (window);
    return recording->waitFor (timeoutMilliseconds,
                               [&] (const std::vector<Delivered>& events)
                               {
                                   bool down = false;

                                   for (const auto& e : events)
                                   {
                                       if (e.type == ButtonPress && e.button == 1 && e.window == id)
                                           down = true;
                                       else if (e.type == ButtonRelease && e.button == 1 && down)
                                           return true;
                                   }

                                   return false;
                               });
}
