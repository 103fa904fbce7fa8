#pragma once

#include "core/CommandLineOptions.h"
#include "ui/WindowLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HeadlessUpdate;
class InstanceLock;
class MainWindow;
class StopSignalWatch;

/** The JUCE application object: one instance per user, one main window, or under
    --autoupdate without a display (or with --no-window) the update without a window. */
class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    const juce::String getApplicationName() override { return "Brellomat by Korvalt"; }
    const juce::String getApplicationVersion() override;
    // JUCE's own check is one lock file for the whole machine: InstanceLock keeps one a user.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

private:
    bool takeInstanceLock();
    void startWithoutWindow();
    void refuseToStart (const juce::String& why);
    int writeWindowRecord (int status);

    std::unique_ptr<InstanceLock> instanceLock; // held for the application's life, let go of last
    WindowLookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow; // null before initialise and after shutdown
    std::unique_ptr<HeadlessUpdate> headlessUpdate; // in place of the window, or null
    std::unique_ptr<StopSignalWatch> stopSignalWatch;
    bool initialised = false; // false for a second instance, which ends before it starts anything
    CommandLineOptions options; // as initialise read them
    const juce::int64 runStart = juce::Time::currentTimeMillis(); // for the record of the run
    int windowStoppedBy = 0; // the stop signal that closed the window, or 0

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Application)
};
