#include "ContentComp.h"
#include "core/Alerts.h"
#include "core/CommandLineOptions.h"
#include "core/OutputPortChoice.h"
#include "core/ProcessState.h"
#include "core/UpdateRecord.h"
#include "firmware/ImageChoice.h"
#include "ui/WindowColours.h"

namespace
{
// The reporter keeps hundredths, so it reads 1.0 from 99.5 % of the bytes on, with the last
// messages still to go; the bar is full only once the upload has completed.
constexpr double mostBeforeCompletion = 0.99;
} // namespace

ContentComp::ContentComp (const CommandLineOptions& options)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The order matters: the image is chosen before the labels that name it are composed.
    helpWindow = std::make_unique<OrbelundHelpWindowClass>();
    midiInterface = std::make_unique<MidiInterfaceClass> (true, false);

    autoupdate = options.autoupdate;

    // The pedal of an unattended start is the one listed as the line is read: an alert below
    // (an image that cannot be read) waits for the user, and ports may come and go meanwhile.
    if (autoupdate)
        unattendedChoice = chooseOutputPorts (options, midiInterface->getOutputPorts());

    auto image = chooseImage (options);
    firmware = std::move (image.image);
    fileNotUsed = image.fileNotUsed;
    protocol = std::make_unique<BasicSysexProtocolClass> (midiInterface.get(), firmware.get());

    // Under --autoupdate the window's run ends with its upload.
    if (autoupdate)
        protocol->onUploadEnd = requestApplicationQuit;

    addAndMakeVisible (*midiInterface);
    protocol->addChangeListener (this);
    midiInterface->addChangeListener (this);

    addWidgets();

    // The unattended start, before the main window is shown.
    if (options.autoupdate)
        startUnattended (options);

    portWatch = std::make_unique<PortChangeWatch> (1000, [this] { lookAtThePorts(); });
}

void ContentComp::addLabel (std::unique_ptr<juce::Label>& label, const juce::String& text)
{
    label = std::make_unique<juce::Label> (juce::String(), text);
    addAndMakeVisible (*label);
}

void ContentComp::addWidgets()
{
    addLabel (versionLabel, "This software updater will update your " + firmware->getProduct() +
                                " firmware to version " + firmware->getVersionText());
    addLabel (step1Label, "STEP1");
    addLabel (step2Label, "STEP2");

    updateButton = std::make_unique<juce::TextButton> ("update", "click here to update the product");
    addAndMakeVisible (*updateButton);
    updateButton->addListener (this);
    updateButton->setConnectedEdges (juce::Button::ConnectedOnLeft);
    applyConnectionRule (true);

    progress = 0.0;
    progressBar = std::make_unique<UpdateProgressBar> (progress);
    addAndMakeVisible (*progressBar);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);

    progressLabel = std::make_unique<juce::Label> (juce::String(), "Update progress:");
    progressLabel->attachToComponent (progressBar.get(), false);

    helpButton = std::make_unique<juce::TextButton> ("Help", "click here to get help");
    addAndMakeVisible (*helpButton);
    helpButton->setColour (juce::TextButton::buttonColourId, windowBackground);
    helpButton->addListener (this);

    keyboard = std::make_unique<PanelKeyboard> (
        *this, std::vector<juce::Component*> { midiInterface.get(), updateButton.get(), helpButton.get() });
}

void ContentComp::startUnattended (const CommandLineOptions& options)
{
    // A command line it cannot be sure of starts nothing: the user reads why and may pick a
    // port. Nor does an application asked to quit meanwhile (a stop signal while an alert
    // above was up).
    startProblem = whyNotStartUnattended (options);

    if (startProblem.isNotEmpty())
    {
        showAlert ({ juce::MessageBoxIconType::WarningIcon, juce::String(), startProblem });
        return;
    }

    if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        return;

    // A wait only for ports that may yet come: an ambiguous name is refused at once.
    if (!options.waitOption || !PortWait::mayMend (unattendedChoice))
    {
        startWithChosenPort (unattendedChoice);
        return;
    }

    // Said in the record when the window closes before the ports come. Meanwhile the choice
    // is the wait's: the selector and the update button stay off until it ends.
    startProblem = "the window was closed while it waited for " + PortWait::whatItWaitsFor (options);
    portWait.start (options, [this] (const OutputPortsChoice& choice) { startWithChosenPort (choice); });
    midiInterface->setEnabled (false);
    applyConnectionRule (true);
    showStatus();
}

void ContentComp::startWithChosenPort (const OutputPortsChoice& choice)
{
    // When the ports did not come, the choice says what is missing, as it does without a wait.
    startProblem.clear();
    midiInterface->setEnabled (true);
    openChosenPort (choice);
    buttonClicked (updateButton.get());
}

juce::String ContentComp::whyNotStartUnattended (const CommandLineOptions& options)
{
    if (options.problem.isNotEmpty())
        return options.problem;

    // The window updates one pedal; several are the update without a window's.
    if (namesSeveralPedals (options))
        return "The window updates one pedal, and this command line names several (more than one "
               "--output or --outputid, or --output-all): add --no-window to update them all at once "
               "without a window";

    if (options.reportOption)
    {
        if (const auto why =
                UpdateRecord::whyNotWritable (UpdateRecord::reportFile (options.reportPath), options.fileName);
            why.isNotEmpty())
        {
            reportRefused = true;
            return "--report " + options.reportPath.quoted() + " cannot be written: " + why;
        }
    }

    return {};
}

void ContentComp::openChosenPort (const OutputPortsChoice& choice)
{
    // The choice of the update without a window, for the one pedal a window updates: the very
    // port it found, or none (never whatever has the same place in the list now).
    if (choice.problems.isEmpty())
    {
        const auto& pedal = choice.pedals.getReference (0);
        uploadPortId = pedal.id;
        uploadPort = pedal.port;
        midiInterface->openListedPort (pedal.port);
    }
    else
    {
        midiInterface->setOutputDevice (midiInterface->getOutputNames().size() + 1);
    }

    const auto whyNotOpen = !choice.problems.isEmpty() ? choice.problems[0] : midiInterface->getOutputProblem();

    if (whyNotOpen.isNotEmpty())
        startProblem = "Please select an output device: " + whyNotOpen;
}

ContentComp::~ContentComp()
{
    JUCE_ASSERT_MESSAGE_THREAD

    keyboard = nullptr; // it listens to the widgets
    portWatch = nullptr;

    // The members go in the order of their declaration, from the last: the protocol first.
}

bool ContentComp::LoadFirmwareFromFile (juce::String fileName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto fileImage = imageFromFile (fileName);

    if (fileImage == nullptr)
        return false;

    // The protocol goes first: its destructor ends an upload that may be sending the image.
    protocol->removeChangeListener (this);
    protocol = nullptr;
    firmware = std::move (fileImage);
    protocol = std::make_unique<BasicSysexProtocolClass> (midiInterface.get(), firmware.get());
    protocol->addChangeListener (this);
    return true;
}

void ContentComp::applyConnectionRule (bool colourFirst)
{
    // While --wait waits, the update is the wait's to start.
    const bool connected = midiInterface->IsConnected() && !portWait.isWaiting();
    const auto colour = (connected ? juce::Colours::green : juce::Colours::red).brighter (0.99f);

    if (colourFirst)
        updateButton->setColour (juce::TextButton::buttonColourId, colour);

    updateButton->setEnabled (connected);

    if (!colourFirst)
        updateButton->setColour (juce::TextButton::buttonColourId, colour);
}

bool ContentComp::uploadUnderWay() const
{
    // Until every message has gone and the last pause is over, or the upload has failed.
    return protocol->isThreadRunning() && !protocol->hasCompleted() && !protocol->hasFailed();
}

void ContentComp::lookAtThePorts (bool uploadJustEnded)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The ports of an upload under way stay as they are; the upload thread looks for its own.
    if (uploadUnderWay())
        return;

    // A port gone as an upload failed is what failed it; its change message brings the
    // button and the status along.
    if (midiInterface->closeOutputIfGone())
        portLostByUpload = uploadJustEnded && protocol->hasFailed() && uploadStatusShown;

    // The pedal back under its name (plugged in again, in update mode) is chosen again; the
    // user presses update. The change message brings the button and the status along.
    if (midiInterface->followOutputs() == MidiInterfaceClass::PortsFollowed::pedalBack)
        portBack = midiInterface->getOpenOutputPort();
}

void ContentComp::showStatus()
{
    // A port that did not open, or went away, says why in place of the upload's status, until
    // another opens; an update that it cut short says so first.
    const auto problem = midiInterface->getOutputProblem();
    const auto upload = uploadStatusShown ? protocol->getProgressText() : juce::String();

    if (portWait.isWaiting())
        progressLabel->setText ("Waiting up to " + juce::String (portWait.getSeconds()) + " s for " +
                                    portWait.getWhatItWaitsFor() + ": the update starts by itself when it comes",
                                juce::dontSendNotification);
    else if (problem.isNotEmpty())
        progressLabel->setText (portLostByUpload ? "Update failed. " + problem : problem, juce::dontSendNotification);
    else if (portBack.device.name.isNotEmpty() && portBack == midiInterface->getOpenOutputPort())
        progressLabel->setText ("The MIDI port " + describePort (portBack) + " is back: press update",
                                juce::dontSendNotification);
    else
        progressLabel->setText (("Update progress: " + upload).trimEnd(), juce::dontSendNotification);
}

void ContentComp::resized()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const int w = getWidth();

    versionLabel->setBounds (10, 15, w - 20, 50);
    helpButton->setBounds (w - 104, 25, 94, 30);
    step1Label->setBounds (10, versionLabel->getBottom() + 5, w - 20, 30);
    midiInterface->setBounds (10, step1Label->getBottom() + 5, w - 20, midiInterface->getHeight());
    step2Label->setBounds (10, midiInterface->getBottom() + 10, w - 20, 30);
    updateButton->setBounds (w - 104, step2Label->getBottom() + 20, 94, 30);
    progressBar->setBounds (10, step2Label->getBottom() + 20, w - 114, 30);

    helpWindow->centreWithSize (550, 400);
}

void ContentComp::focusGained (FocusChangeType)
{
    // Also on the upload thread, under the message-thread lock: JUCE moves the focus of the
    // port selector it disables to the panel.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    // Also while the destructor removes a focused child, after the keyboard has gone.
    if (keyboard != nullptr)
        keyboard->panelGainedFocus();
}

void ContentComp::buttonClicked (juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (button == updateButton.get() && portWait.isWaiting())
    {
        showStatus(); // it says that the update starts by itself
    }
    else if (button == updateButton.get())
    {
        // A port that went away since the last look is said as such, not tried.
        if (!uploadUnderWay() && midiInterface->closeOutputIfGone())
        {
            portLostByUpload = false;
            applyConnectionRule (true);
            showStatus();
        }
        else if (midiInterface->IsConnected())
        {
            progress = 0.0;
            uploadStatusShown = true;
            progressBar->valueChanged();
            uploadPort = midiInterface->getOpenOutputPort();
            portBack = {};
            uploadPortId = midiInterface->idOf (uploadPort);
            protocol->Upload();
            updateButton->setEnabled (false);
        }
        else
        {
            showAlert ({ juce::MessageBoxIconType::WarningIcon, juce::String(), "Please select an output device:" });
        }
    }
    else if (button == helpButton.get())
    {
        helpWindow->setVisible (!helpWindow->isVisible());
        helpWindow->centreWithSize (550, 400);
    }
}

void ContentComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (source == midiInterface.get())
    {
        // An upload that stopped because its port went away tells the panel here.
        if (!uploadUnderWay() && midiInterface->closeOutputIfGone())
            portLostByUpload = protocol->hasFailed() && uploadStatusShown;

        // An update that failed was about its own port: another choice takes it out of view.
        if (protocol->hasFailed() && midiInterface->getOpenOutputPort() != uploadPort)
            uploadStatusShown = false;

        // Deliberately a flip, not an enable: between the start and the end of an upload the upload
        // thread owns the selector's enabled state and disables it again before each message.
        if (progress == 0.0 || progress == ProtocolBaseClass::Done)
            midiInterface->setEnabled (true);
        else
            midiInterface->setEnabled (!midiInterface->isEnabled());

        if (portWait.isWaiting())
            midiInterface->setEnabled (false);

        // A full bar and "Update completed" were about the port that was open then.
        if (progress == ProtocolBaseClass::Done && !midiInterface->IsConnected())
        {
            progress = 0.0;
            progressBar->valueChanged();
            uploadStatusShown = false;
        }

        applyConnectionRule (false);
        showStatus();
    }
    else if (source == protocol.get())
    {
        progress = protocol->hasCompleted() ? ProtocolBaseClass::Done
                                            : juce::jmin (protocol->getProgress(), mostBeforeCompletion);
        progressBar->valueChanged();

        if (progress == ProtocolBaseClass::Done)
        {
            updateButton->setEnabled (true);
            midiInterface->setEnabled (true);
        }

        showStatus();

        // The ports may have changed while the upload ran.
        if (!uploadUnderWay())
            lookAtThePorts (true);
    }

    repaint();
}
