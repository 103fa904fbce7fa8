#include "Application.h"
#include "MainWindow.h"

Application::Application() = default;
Application::~Application() = default;

void Application::initialise (const juce::String& commandLine)
{
    mainWindow = std::make_unique<MainWindow> (commandLine);
    mainWindow->centreWithSize (650, 400);
    mainWindow->setVisible (true);
    mainWindow->setResizeLimits (650, 400, 650, 400);
}

void Application::shutdown()
{
    // Also called when a second instance ends without initialise: there may be no window.
    mainWindow = nullptr;
}
