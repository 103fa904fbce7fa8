#pragma once

#include <memory>
#include <optional>
#include <string>

/** Watches, from a connection of its own to the X display, the top-level windows as the X
    server reports them to the root window's listeners, in the server's order: each window's
    size when it is created and each time it is configured, and its size at the moment it is
    first mapped (mapped by itself, or taken by a window manager into a frame of its own,
    which is how a manager answers a map request). What a window looked like when it first
    came up is read from these events, not from the window afterwards.

    Its connection also keeps the X server from resetting between the apps a test starts one
    after the other (Xvfb as xvfb-run starts it resets when its last client leaves, and
    refuses connections meanwhile). */
class MapWatch
{
public:
    /** Watching from now on: the server has the request when the constructor returns. */
    MapWatch();
    ~MapWatch();

    struct Size
    {
        int width = 0, height = 0;
        std::string text() const { return std::to_string (width) + "x" + std::to_string (height); }
    };

    /** The window's size as it was first mapped, once the events so far say so. The window
        is an X id as xdotool prints it (decimal). */
    std::optional<Size> sizeAtFirstMap (const std::string& window);

private:
    struct Events;
    std::unique_ptr<Events> events;
};
