#pragma once

#include "core/CommandLineOptions.h"
#include "firmware/FirmwareBaseClass.h"
#include "transport/MidiInterfaceClass.h"
#include "ui/HelpWindow.h"
#include "ui/PanelKeyboard.h"
#include "upload/BasicSysexProtocolClass.h"

class MainWindow;

/** The update panel that fills the main window: the version text, "STEP1" with the port
    selector, "STEP2" with the status line, the progress bar and the update button, and a
    help button. It owns the transport, the image in use, the upload protocol and the help
    window, reads the command line while it is built, starts the upload when the update
    button is pressed and mirrors connection and progress into its widgets.

    Every member function runs on the message thread, and asserts it. The upload thread
    reaches the panel only through the protocol's change messages and the transport's
    enabled state.
*/
class ContentComp : public juce::Component,
                    public juce::Button::Listener,
                    public juce::ChangeListener,
                    private juce::Timer
{
public:
    ContentComp (MainWindow* owner, const CommandLineOptions& options);
    ~ContentComp() override;

    void resized() override;
    void focusGained (FocusChangeType cause) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Puts the named file's image and a protocol for it in place of the current ones,
        ending an upload in progress; false, changing nothing, when the file gave no bytes.
        The command line's --file is read while the panel is built (chooseImage). */
    bool LoadFirmwareFromFile (juce::String fileName);

    // Read by the main window (title, close handling); never null after construction.
    BasicSysexProtocolClass* protocol = nullptr;
    FirmwareBaseClass* firmware = nullptr;

    // --file named a file whose image is not in use: the built-in image goes out instead.
    bool fileNotUsed = false;

    // The --report path was refused at the start (the record there would replace the image
    // sent, or could not be written): the run ends without one.
    bool reportRefused = false;

    // For the record of an unattended update (--report): why its start did not go ahead
    // (empty when it did), and the port of the last upload started, or before one started the
    // port the command line chose, with its id in the selector (0: none).
    juce::String startProblem;
    juce::MidiDeviceInfo uploadPort;
    int uploadPortId = 0;

private:
    void applyConnectionRule (bool colourFirst);
    void showStatus();
    bool uploadUnderWay() const;

    /** While a port is open and no upload runs, looks once a second whether its device is
        still there; during an upload the upload thread looks before each message. */
    void timerCallback() override;

    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    OrbelundHelpWindowClass* helpWindow = nullptr; // owned
    MainWindow* ownerWindow;
    // Children, owned through plain pointers and deleted by deleteAllChildren after the protocol, deliberately:
    // the destructor's order keeps the transport alive until the upload thread has ended.
    MidiInterfaceClass* midiInterface = nullptr;
    juce::TextButton* updateButton = nullptr;
    juce::ProgressBar* progressBar = nullptr;
    juce::Label* progressLabel = nullptr;
    double progress = 0.0; // shown by the bar; read by its repaint timer
    bool uploadStatusShown = true; // false once a completed update's port is no longer open, or another replaced a failed one's
    bool portLostByUpload = false; // the port that went away cut the last update short
    juce::TextButton* helpButton = nullptr;
    juce::Label* versionLabel = nullptr;
    juce::Label* step1Label = nullptr;
    juce::Label* step2Label = nullptr;
    std::unique_ptr<PanelKeyboard> keyboard; // Tab order, Space, the focus given back after an upload

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
