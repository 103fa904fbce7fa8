#pragma once

#include "InputWake.h"
#include "core/CommandLineOptions.h"
#include "core/UpdateRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ContentComp;

/** The fixed 650 by 400 main window, titled from the firmware image in use, showing the
    update panel; shown, centred on the screen, by its constructor. Message thread only. */
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow (const CommandLineOptions& options);
    ~MainWindow() override;

    /** Stops the upload (waiting up to 5 s for its thread) and asks the application to quit. */
    void closeButtonPressed() override;

    /** The window itself never keeps the keyboard focus, where no key would do anything: the
        panel takes it, and Tab from there reaches the port selector. */
    void focusGained (FocusChangeType cause) override;

    /** Ends the panel's upload after the message in progress, waiting for its thread as long
        as that takes (a send may take far longer than the close's 5 s). */
    void endUpload();

    /** Whether the panel's upload has completed. */
    bool updateCompleted() const;

    /** Whether the command line named a file whose image is not the one in use. */
    bool fileNotUsed() const;

    /** Whether the start refused the --report path: no record may be written there. */
    bool reportRefused() const;

    /** Ends the panel's upload (endUpload) and puts the image, the pedal and why the start
        did not go ahead (if it did not) into the record. fileName: the --file path, or "".
        interruption: what stopped an upload still under way ("interrupted by SIGTERM",
        "closed with the window"). */
    void describeUpdate (UpdateRecord& record, const juce::String& fileName, const juce::String& interruption);

private:
    InputWake inputWake; // first: it works while the panel's start may show an alert
    ContentComp* contentComp = nullptr; // owned by the window as its content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
