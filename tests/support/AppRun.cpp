#include "AppRun.h"
#include "firmware/OrbelundFirmwareClass.h"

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
    // By process: a window of the run before may not have gone from the display yet.
    return waitForCommandOutput ("xdotool search --sync --all --pid " + std::to_string (app.processId()) +
                                 " --name ' version( |$)' | head -n 1");
}

std::vector<juce::uint8> builtInImage()
{
    OrbelundFirmwareClass image;
    return { image.getCodePtr(), image.getCodePtr() + image.getSize() };
}

std::vector<juce::uint8> joined (const std::vector<CaptureFolder::Message>& messages)
{
    std::vector<juce::uint8> bytes;

    for (const auto& m : messages)
        bytes.insert (bytes.end(), m.bytes.begin(), m.bytes.end());

    return bytes;
}
