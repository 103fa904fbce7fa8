/*
 * Builds the app's environment around a capture folder; that member is declared before the app, so
 * it exists first and is removed last.
 */
#include "AppRun.h"

namespace
{
std::map<std::string, std::string> withPortsAndAlerts (std::map<std::string, std::string> environment,
                                                       const CaptureFolder& capture)
{
    // insert skips names already present, so a caller's own value wins, and an empty one removes
    // the variable.
    environment.insert ({ { "BRELLOMAT_VIRTUAL_MIDI", "3" },
                          { "BRELLOMAT_CAPTURE_DIR", capture.folder.getFullPathName().toStdString() },
                          { "BRELLOMAT_ALERTS", "stderr" } });
    return environment;
}
} // namespace

AppRun::AppRun (std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                const std::string& terminal, std::vector<std::string> launcher, const ProcessSetup& setup)
    : app (std::move (arguments), withPortsAndAlerts (std::move (environment), capture), terminal, std::move (launcher),
           BRELLOMAT_APP, setup)
{
}

std::string AppRun::window()
{
    return waitForMainWindow (app);
}
