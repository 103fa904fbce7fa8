#pragma once

#include "AppProcess.h"
#include "Bytes.h"
#include "Capture.h"
#include "Window.h"

/** The real binary with three virtual output ports recorded into a capture folder, and
    alerts printed on standard error instead of shown. */
struct AppRun
{
    explicit AppRun (std::vector<std::string> arguments, std::map<std::string, std::string> environment = {},
                     const std::string& terminal = {}, std::vector<std::string> launcher = {},
                     const ProcessSetup& setup = {});

    /** The main window's id, once it is there; empty, failing the test with the app's state,
        when the app ended or the time ran out without one. */
    std::string window();

    CaptureFolder capture;
    AppProcess app;
};
