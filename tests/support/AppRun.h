#pragma once

#include "AppProcess.h"
#include "Capture.h"

/** The real binary with three virtual output ports recorded into a capture folder, and
    alerts printed on standard error instead of shown. */
struct AppRun
{
    explicit AppRun (std::vector<std::string> arguments, std::map<std::string, std::string> environment = {},
                     const std::string& terminal = {}, std::vector<std::string> launcher = {});

    /** The main window's id, once it is there. */
    std::string window();

    CaptureFolder capture;
    AppProcess app;
};

/** The bytes of the built-in firmware image. */
std::vector<juce::uint8> builtInImage();

/** The bytes of the messages, back to back. */
std::vector<juce::uint8> joined (const std::vector<CaptureFolder::Message>& messages);
