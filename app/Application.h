#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainWindow;

/** The JUCE application object: one instance per machine, one main window. */
class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    const juce::String getApplicationName() override { return "Brellomat by Korvalt"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}

private:
    // JUCE's own widgets in their light scheme: dark text on the windows' light background.
    juce::LookAndFeel_V4 lookAndFeel { juce::LookAndFeel_V4::getLightColourScheme() };
    std::unique_ptr<MainWindow> mainWindow; // null before initialise and after shutdown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Application)
};
