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
juce::Label* makeLabel (juce::Component& parent, const juce::String& text)
{
    auto* label = new juce::Label (juce::String(), text);
    parent.addAndMakeVisible (label);
    return label;
}

// The bar's own timer looks at its value every 30 ms while the bar is visible and, at 1.0,
// repaints it at every look: an idle window left at "Update completed" would draw the bar
// 33 times a second. The timer is a private base of juce::ProgressBar; a C-style cast may
// name it, and stopping and starting it is all that is done through it.
juce::Timer& timerOf (juce::ProgressBar& bar)
{
    return (juce::Timer&) bar;
}

/** The bar follows its value again, from its next look on. */
void followProgress (juce::ProgressBar& bar)
{
    if (auto& timer = timerOf (bar); !timer.isTimerRunning())
        timer.startTimer (30);
}

// The reporter keeps hundredths, so it reads 1.0 from 99.5 % of the bytes on, with the last
// messages still to go; the bar is full only once the upload has completed.
constexpr double mostBeforeCompletion = 0.99;

/** Shows the value as it is now and stops looking at it; for a value that stays. */
void restProgress (juce::ProgressBar& bar)
{
    auto& timer = timerOf (bar);
    timer.timerCallback();
    timer.stopTimer();
}
} // namespace

ContentComp::ContentComp (MainWindow* owner, const CommandLineOptions& options)
    : ownerWindow (owner)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The order matters: the image is chosen before the labels that name it are composed.
    helpWindow = new OrbelundHelpWindowClass();
    midiInterface = new MidiInterfaceClass (true, false);

    autoupdate = options.autoupdate;

    auto image = chooseImage (options);
    firmware = image.image.release();
    fileNotUsed = image.fileNotUsed;
    protocol = new BasicSysexProtocolClass (midiInterface, firmware);

    addAndMakeVisible (midiInterface);
    protocol->addChangeListener (this);
    midiInterface->addChangeListener (this);

    versionLabel = makeLabel (*this, "This software updater will update your " + firmware->getProduct() +
                                         " firmware to version " + firmware->getVersionText());
    step1Label = makeLabel (*this, "STEP1");
    step2Label = makeLabel (*this, "STEP2");

    updateButton = new juce::TextButton ("update", "click here to update the product");
    addAndMakeVisible (updateButton);
    updateButton->addListener (this);
    updateButton->setConnectedEdges (juce::Button::ConnectedOnLeft);
    applyConnectionRule (true);

    progress = 0.0;
    progressBar = new juce::ProgressBar (progress);
    addAndMakeVisible (progressBar);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white);
    restProgress (*progressBar); // 0 until an upload starts

    progressLabel = new juce::Label (juce::String(), "Update progress:");
    progressLabel->attachToComponent (progressBar, false);

    helpButton = new juce::TextButton ("Help", "click here to get help");
    addAndMakeVisible (helpButton);
    helpButton->setColour (juce::TextButton::buttonColourId, windowBackground);
    helpButton->addListener (this);

    keyboard = std::make_unique<PanelKeyboard> (*this, std::vector<juce::Component*> { midiInterface, updateButton,
                                                                                       helpButton });

    // The unattended start, before the main window is shown. A command line it cannot be
    // sure of starts nothing: the user reads why and may pick a port. Nor does an
    // application asked to quit meanwhile (a stop signal while an alert above was up).
    if (options.autoupdate)
    {
        // The window updates one pedal; several are the update without a window's.
        if (options.problem.isNotEmpty())
            startProblem = options.problem;
        else if (namesSeveralPedals (options))
            startProblem = "The window updates one pedal, and this command line names several (more than one "
                           "--output or --outputid, or --output-all): add --no-window to update them all at once "
                           "without a window";
        else if (options.reportOption)
        {
            if (const auto why =
                    UpdateRecord::whyNotWritable (UpdateRecord::reportFile (options.reportPath), options.fileName);
                why.isNotEmpty())
            {
                reportRefused = true;
                startProblem = "--report " + options.reportPath.quoted() + " cannot be written: " + why;
            }
        }
    }

    if (options.autoupdate && startProblem.isNotEmpty())
    {
        showAlert ({ juce::MessageBoxIconType::WarningIcon, juce::String(), startProblem });
    }
    else if (options.autoupdate && !juce::MessageManager::getInstance()->hasStopMessageBeenSent())
    {
        const auto choice = chooseOutputPort (options, midiInterface->getOutputNames());
        midiInterface->setOutputDevice (choice.id);

        if (choice.problem.isEmpty())
        {
            uploadPortId = choice.id;
            uploadPort = midiInterface->getOutputDevices()[choice.id - 1];
        }

        const auto whyNotOpen = choice.problem.isNotEmpty() ? choice.problem : midiInterface->getOutputProblem();

        if (whyNotOpen.isNotEmpty())
            startProblem = "Please select an output device: " + whyNotOpen;

        buttonClicked (updateButton);
    }
}

ContentComp::~ContentComp()
{
    JUCE_ASSERT_MESSAGE_THREAD

    keyboard = nullptr; // it listens to the widgets

    // The protocol goes first: its destructor ends the upload thread while everything the
    // thread uses still exists.
    stopTimer();
    delete protocol;
    deleteAllChildren(); // the transport among them, only now that the thread has ended
    delete firmware;
    delete helpWindow;

    protocol = nullptr;
    firmware = nullptr;
    helpWindow = nullptr;
}

bool ContentComp::LoadFirmwareFromFile (juce::String fileName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto fileImage = imageFromFile (fileName);

    if (fileImage == nullptr)
        return false;

    // The protocol goes first: its destructor ends an upload that may be sending the image.
    protocol->removeChangeListener (this);
    delete protocol;
    delete firmware;
    firmware = fileImage.release();
    protocol = new BasicSysexProtocolClass (midiInterface, firmware);
    protocol->addChangeListener (this);
    return true;
}

void ContentComp::applyConnectionRule (bool colourFirst)
{
    const bool connected = midiInterface->IsConnected();
    const auto colour = (connected ? juce::Colours::green : juce::Colours::red).brighter (0.99f);

    if (colourFirst)
        updateButton->setColour (juce::TextButton::buttonColourId, colour);

    updateButton->setEnabled (connected);

    if (!colourFirst)
        updateButton->setColour (juce::TextButton::buttonColourId, colour);

    // A port that is not open cannot go away: the look costs nothing then.
    if (connected)
        startTimer (1000);
    else
        stopTimer();
}

bool ContentComp::uploadUnderWay() const
{
    // Until every message has gone and the last pause is over, or the upload has failed.
    return protocol->isThreadRunning() && !protocol->hasCompleted() && !protocol->hasFailed();
}

void ContentComp::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!uploadUnderWay() && midiInterface->closeOutputIfGone())
        portLostByUpload = false; // its change message brings the button and the status along
}

void ContentComp::showStatus()
{
    // A port that did not open, or went away, says why in place of the upload's status, until
    // another opens; an update that it cut short says so first.
    const auto problem = midiInterface->getOutputProblem();
    const auto upload = uploadStatusShown ? protocol->getProgressText() : juce::String();

    if (problem.isNotEmpty())
        progressLabel->setText (portLostByUpload ? "Update failed. " + problem : problem, juce::dontSendNotification);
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
    JUCE_ASSERT_MESSAGE_THREAD

    // Also while the destructor removes a focused child, after the keyboard has gone.
    if (keyboard != nullptr)
        keyboard->panelGainedFocus();
}

void ContentComp::buttonClicked (juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (button == updateButton)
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
            followProgress (*progressBar);
            uploadPort = midiInterface->getOpenOutputDevice();
            uploadPortId = midiInterface->getOutputDevices().indexOf (uploadPort) + 1;
            protocol->Upload();
            updateButton->setEnabled (false);
        }
        else
        {
            showAlert ({ juce::MessageBoxIconType::WarningIcon, juce::String(), "Please select an output device:" });
        }
    }
    else if (button == helpButton)
    {
        helpWindow->setVisible (!helpWindow->isVisible());
        helpWindow->centreWithSize (550, 400);
    }
}

void ContentComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (source == midiInterface)
    {
        // An upload that stopped because its port went away tells the panel here.
        if (!uploadUnderWay() && midiInterface->closeOutputIfGone())
            portLostByUpload = protocol->hasFailed() && uploadStatusShown;

        // An update that failed was about its own port: another choice takes it out of view.
        if (protocol->hasFailed() && midiInterface->getOpenOutputDevice() != uploadPort)
            uploadStatusShown = false;

        // Deliberately a flip, not an enable: between the start and the end of an upload the upload
        // thread owns the selector's enabled state and disables it again before each message.
        if (progress == 0.0 || progress == ProtocolBaseClass::Done)
            midiInterface->setEnabled (true);
        else
            midiInterface->setEnabled (!midiInterface->isEnabled());

        // A full bar and "Update completed" were about the port that was open then.
        if (progress == ProtocolBaseClass::Done && !midiInterface->IsConnected())
        {
            progress = 0.0;
            restProgress (*progressBar);
            uploadStatusShown = false;
        }

        applyConnectionRule (false);
        showStatus();
    }
    else if (source == protocol)
    {
        progress = protocol->hasCompleted() ? ProtocolBaseClass::Done
                                            : juce::jmin (protocol->getProgress(), mostBeforeCompletion);

        // 0 before the first message and after a failure, 1.0 at the end: the bar rests there.
        if (progress == 0.0 || progress == ProtocolBaseClass::Done)
            restProgress (*progressBar);
        else
            followProgress (*progressBar);

        if (progress == ProtocolBaseClass::Done)
        {
            updateButton->setEnabled (true);
            midiInterface->setEnabled (true);
        }

        showStatus();
    }

    repaint();
}
