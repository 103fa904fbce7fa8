#include "Application.h"
#include "CommandLineOptions.h"
#include "MainWindow.h"
#include "ProcessState.h"

// Exit status: under --autoupdate 0 only when the update of the image the command line asked
// for completed, 2 when it completed with the built-in image because the file named with
// --file was not used, 1 when the application ends otherwise (closed before completion, a
// second instance that sent nothing); else 0.
Application::Application()
{
    setApplicationReturnValue (readCommandLine (getCommandLineParameters()).autoupdate ? 1 : 0);
}

Application::~Application() = default;

void Application::initialise (const juce::String& commandLine)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    mainWindow = std::make_unique<MainWindow> (commandLine);
    mainWindow->centreWithSize (650, 400);
    mainWindow->setVisible (true);
    mainWindow->setResizeLimits (650, 400, 650, 400);
}

void Application::shutdown()
{
    // Also called when a second instance ends without initialise: there may be no window.
    if (mainWindow != nullptr && autoupdate)
        setApplicationReturnValue (!mainWindow->updateCompleted() ? 1 : mainWindow->fileNotUsed() ? 2 : 0);

    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
