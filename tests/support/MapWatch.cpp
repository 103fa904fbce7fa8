/*
 * Keeps the latest reported size of each child of the root window and copies it once, when the
 * window is first mapped or reparented. Events stay queued on the connection until sizeAtFirstMap
 * drains them, so a caller polls that method to learn of newer windows. Without a display the
 * constructor fails the test and each query gives nullopt.
 */
#include "MapWatch.h"
#include "AppProcess.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <map>

struct MapWatch::Events
{
    Display* display = nullptr;
    std::map<Window, Size> lastSize, firstMapSize;

    void readPending()
    {
        // XPending does not block, so this takes what has arrived and returns.
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            switch (event.type)
            {
                case CreateNotify:
                    lastSize[event.xcreatewindow.window] = { event.xcreatewindow.width, event.xcreatewindow.height };
                    break;
                case ConfigureNotify:
                    lastSize[event.xconfigure.window] = { event.xconfigure.width, event.xconfigure.height };
                    break;
                case MapNotify: noteFirstMap (event.xmap.window); break;
                case ReparentNotify: noteFirstMap (event.xreparent.window); break;
                case DestroyNotify: // the server may give its id to a window of a later client
                    lastSize.erase (event.xdestroywindow.window);
                    firstMapSize.erase (event.xdestroywindow.window);
                    break;
                default: break;
            }
        }
    }

    // The first size stays: a window created at 1 by 1, configured to 800 by 600 and then mapped
    // is stored as 800x600, and a second map changes nothing. A window with no size reported yet
    // is skipped.
    void noteFirstMap (Window window)
    {
        if (firstMapSize.count (window) == 0 && lastSize.count (window) != 0)
            firstMapSize[window] = lastSize[window];
    }
};

MapWatch::MapWatch()
    : events (std::make_unique<Events>())
{
    // Asked again for a while: a server that is resetting (its last client just left)
    // refuses connections until it is done.
    waitUntil ([this] { return (events->display = XOpenDisplay (nullptr)) != nullptr; });

    if (events->display == nullptr)
    {
        ADD_FAILURE() << "no X display to watch";
        return;
    }

    XSelectInput (events->display, DefaultRootWindow (events->display), SubstructureNotifyMask);
    XSync (events->display, False);
}

MapWatch::~MapWatch()
{
    if (events->display != nullptr)
        XCloseDisplay (events->display);
}

std::optional<MapWatch::Size> MapWatch::sizeAtFirstMap (const std::string& window)
{
    // std::stoul throws on an empty string, so an empty id is answered before it gets there.
    if (events->display == nullptr || window.empty())
        return std::nullopt;

    events->readPending();
    const auto found = events->firstMapSize.find ((Window) std::stoul (window));

    if (found == events->firstMapSize.end())
        return std::nullopt;

    return found->second;
}
