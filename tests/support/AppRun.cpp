#include "AppRun.h"

#include <gtest/gtest.h>

namespace
{
std::map<std::string, std::string> withPortsAndAlerts (std::map<std::string, std::string> environment,
                                                       const CaptureFolder& capture)
{
    environment.insert ({ { "BRELLOMAT_VIRTUAL_MIDI", "3" },
                          { "BRELLOMAT_CAPTURE_DIR", capture.folder.getFullPathName().toStdString() },
                          { "BRELLOMAT_ALERTS", "stderr" } });
    return environment;
}
} // namespace

AppRun::AppRun (std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                const std::string& terminal, std::vector<std::string> launcher)
    : app (std::move (arguments), withPortsAndAlerts (std::move (environment), capture), terminal, std::move (launcher))
{
}

std::string AppRun::window()
{
    std::string id;

    // No longer than the app runs: one that could not start, or ended, shows no window.
    waitUntil (
        [&]
        {
            id = mainWindowOf (app.processId());
            return !id.empty() || !app.isRunning();
        });

    if (id.empty())
        ADD_FAILURE() << "no main window of the app, which " << app.state();

    return id;
}
