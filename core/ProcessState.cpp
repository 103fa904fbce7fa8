/*
 * Routes quit requests to a replaceable handler, or to the running JUCE application when none is
 * set.
 */
#include "ProcessState.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <mutex>

bool autoupdate = false;

namespace
{
std::mutex handlerLock;
std::function<void()> quitHandler;
} // namespace

void requestApplicationQuit()
{
    // Copied under the lock but called after its release, so a handler may itself call
    // setQuitRequestHandler without deadlock.
    std::function<void()> handler;

    {
        const std::lock_guard<std::mutex> lock (handlerLock);
        handler = quitHandler;
    }

    if (handler)
        handler();
    else if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void setQuitRequestHandler (std::function<void()> handler)
{
    const std::lock_guard<std::mutex> lock (handlerLock);
    quitHandler = std::move (handler);
}
