#pragma once

#include <memory>
#include <string>

/** Watches, through the X server's RECORD extension, the pointer events the server delivers
    to the client that made a given window (the app): a click that xdotool sent but that never
    reached the app is told apart from one that the app got and did nothing with. Each event
    is read as the app's connection receives it, with the window it was reported on. */
class InputWatch
{
public:
    /** Watching from now on, the events of the client that owns the window (an X id as
        xdotool prints it): the server records when the constructor returns. */
    explicit InputWatch (const std::string& window);
    ~InputWatch();

    /** Whether the server can record at all; when not, the running test has failed. */
    bool isWatching() const;

    /** Waits until the app has been told of the pointer at (x, y) of the window, on that
        window or one of its own over it, since the watch began; false when it was not
        within the time. */
    bool waitForPointerAt (const std::string& window, int x, int y, int timeoutMilliseconds);

    /** Waits until button 1 went down on the window and came up again since the watch began:
        a whole click that the app received. False when none did within the time. */
    bool waitForClickOn (const std::string& window, int timeoutMilliseconds);

private:
    struct Recording;
    std::unique_ptr<Recording> recording;
};
