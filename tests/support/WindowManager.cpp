#include "WindowManager.h"

#include <gtest/gtest.h>

namespace
{
std::string openboxPath()
{
    return runCommand ("command -v openbox");
}
} // namespace

WindowManager::WindowManager (bool waitUntilReady)
{
    const auto path = openboxPath();

    if (path.empty())
    {
        ADD_FAILURE() << "openbox is not installed (scripts/lib/common.sh installs it)";
        return;
    }

    // No session manager to talk to; the stock configuration (/etc/xdg/openbox/rc.xml).
    openbox = std::make_unique<AppProcess> (std::vector<std::string> { "--sm-disable" },
                                            std::map<std::string, std::string> {}, std::string(),
                                            std::vector<std::string> {}, path);

    if (waitUntilReady && !waitUntil ([this] { return isRunning() || !openbox->isRunning(); }))
        ADD_FAILURE() << "openbox did not take the screen; it " << openbox->state();
    else if (waitUntilReady && !openbox->isRunning())
        ADD_FAILURE() << "openbox ended: it " << openbox->state();
}

WindowManager::~WindowManager()
{
    if (openbox != nullptr)
        openbox->kill();
}

bool WindowManager::isRunning()
{
    // The property names a window of the manager's own; a manager that has gone leaves the
    // property behind or removes it, and its window goes.
    const auto check = runCommand ("xprop -root _NET_SUPPORTING_WM_CHECK | awk '/window id/ {print $NF}'");
    return !check.empty() && !runCommand ("xwininfo -id " + check + " | grep 'Window id'").empty();
}

void WindowManager::wake()
{
    runCommand ("xprop -root -f _BRELLOMAT_TEST_WAKE 8s -set _BRELLOMAT_TEST_WAKE 1");
}

bool isManaged (const std::string& window)
{
    return runCommand ("xprop -id " + window + " WM_STATE").find ("window state:") != std::string::npos;
}
