#pragma once

#include "core/CommandLineOptions.h"
#include "firmware/FirmwareBaseClass.h"
#include "transport/MidiInterfaceClass.h"
#include "transport/PortChangeWatch.h"
#include "transport/PortWait.h"
#include "ui/HelpWindow.h"
#include "ui/PanelKeyboard.h"
#include "ui/UpdateProgressBar.h"
#include "upload/BasicSysexProtocolClass.h"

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
                    public juce::ChangeListener
{
public:
    explicit ContentComp (const CommandLineOptions& options);
    ~ContentComp() override;

    void resized() override;
    /** Message thread, or the upload thread under the message-thread lock as it disables
        the focused port selector. */
    void focusGained (FocusChangeType cause) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Puts the named file's image and a protocol for it in place of the current ones,
        ending an upload in progress; false, changing nothing, when the file gave no bytes.
        The command line's --file is read while the panel is built (chooseImage). */
    bool LoadFirmwareFromFile (juce::String fileName);

    /** The upload protocol in use: the main window stops its upload on close. */
    BasicSysexProtocolClass& getProtocol() noexcept { return *protocol; }
    const BasicSysexProtocolClass& getProtocol() const noexcept { return *protocol; }

    /** The image in use, which titles the main window; the tests set it to full speed. */
    FirmwareBaseClass& getFirmware() noexcept { return *firmware; }
    const FirmwareBaseClass& getFirmware() const noexcept { return *firmware; }

    /** --file named a file whose image is not in use: the built-in image goes out instead. */
    bool isFileNotUsed() const noexcept { return fileNotUsed; }

    /** The --report path was refused at the start (the record there would replace the image
        sent, or could not be written): the run ends without one. */
    bool isReportRefused() const noexcept { return reportRefused; }

    /** For the record of an unattended update (--report): why its start did not go ahead
        (empty when it did), and the port of the last upload started, or before one started
        the port the command line chose, with its id in the selector (0: none). */
    const juce::String& getStartProblem() const noexcept { return startProblem; }
    const ListedPort& getUploadPort() const noexcept { return uploadPort; }
    int getUploadPortId() const noexcept { return uploadPortId; }

private:
    void addWidgets();
    void addLabel (std::unique_ptr<juce::Label>& label, const juce::String& text);
    void startUnattended (const CommandLineOptions& options);
    juce::String whyNotStartUnattended (const CommandLineOptions& options);
    void startWithChosenPort (const OutputPortsChoice& choice);
    void openChosenPort (const OutputPortsChoice& choice);

    void applyConnectionRule (bool colourFirst);
    void showStatus();
    bool uploadUnderWay() const;

    /** While no upload runs, looks whether the open port's device is still there, and brings
        the port selector up to the ports the system has now: each time the system's ports
        change (portWatch), and as an upload ends. During an upload the upload thread looks
        before each message, and the list stays as it is. */
    void lookAtThePorts (bool uploadJustEnded = false);

    bool fileNotUsed = false;
    bool reportRefused = false;
    juce::String startProblem;
    OutputPortsChoice unattendedChoice; // --autoupdate: the pedal chosen as the command line was read
    ListedPort uploadPort;
    int uploadPortId = 0;

    // Declared so that they are destroyed in this order, from the bottom up: the protocol
    // first (its destructor ends the upload thread while everything the thread uses still
    // exists), the widgets, the transport, the image, the help window. The keyboard, which
    // listens to the widgets, is let go in the destructor, and stays null while they go.
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    std::unique_ptr<PanelKeyboard> keyboard; // Tab order, Space, the focus given back after an upload
    std::unique_ptr<OrbelundHelpWindowClass> helpWindow;
    std::unique_ptr<FirmwareBaseClass> firmware;
    std::unique_ptr<MidiInterfaceClass> midiInterface;
    double progress = 0.0; // shown by the bar, which is told of each change
    std::unique_ptr<juce::TextButton> updateButton;
    std::unique_ptr<UpdateProgressBar> progressBar;
    std::unique_ptr<juce::Label> progressLabel;
    std::unique_ptr<juce::TextButton> helpButton;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::Label> step1Label;
    std::unique_ptr<juce::Label> step2Label;
    std::unique_ptr<BasicSysexProtocolClass> protocol;
    PortWait portWait; // --wait: the unattended start waits for its port
    std::unique_ptr<PortChangeWatch> portWatch; // made last, once everything it looks at is there

    bool uploadStatusShown = true; // false once a completed update's port is no longer open, or another replaced a failed one's
    bool portLostByUpload = false; // the port that went away cut the last update short
    ListedPort portBack; // the port that went away and came back, chosen again, until an upload starts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
