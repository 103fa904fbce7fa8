#include "Application.h"
#include "InstanceLock.h"
#include "MainWindow.h"
#include "Platform.h"
#include "core/CommandLineOptions.h"
#include "core/ProcessState.h"
#include "ui/AlertBox.h"
#include "unattended/HeadlessUpdate.h"
#include "unattended/ReportLine.h"
#include "unattended/RunRecord.h"
#include "unattended/StopSignals.h"
#include "unattended/Terminal.h"

#include <cstdio>

// The project's version (CMakeLists.txt), which the package carries as well.
const juce::String Application::getApplicationVersion()
{
    return BRELLOMAT_VERSION;
}

// Exit status: under --autoupdate 0 only when the update of the image the command line asked
// for completed, 2 when it completed with the built-in image because the file named with
// --file was not used (in the window; without one such a file ends the run before anything
// is sent), 1 when the application ends otherwise (closed before completion, a second
// instance that sent nothing, an error without a window) and, without a window, 128 + the
// number of the signal that stopped it; without --autoupdate 0, or 1 when there is no
// display for the window, this user's instance lock cannot be taken or another Brellomat of
// the user's runs.
Application::Application()
{
    setApplicationReturnValue (readArguments (getCommandLineParameterArray()).autoupdate ? 1 : 0);
}

Application::~Application() = default;

// The arguments as they came, not the line JUCE joins from them: each is read as a whole.
void Application::initialise (const juce::String&)
{
    options = readArguments (getCommandLineParameterArray());

    if (!takeInstanceLock())
        return;

    initialised = true;

    if (!options.autoupdate && options.reportOption)
    {
        refuseToStart ("--report needs --autoupdate: only an unattended update keeps a record");
        return;
    }

    if (!options.autoupdate && options.waitOption)
    {
        refuseToStart ("--wait needs --autoupdate: only an unattended update waits for its ports");
        return;
    }

    if (!options.autoupdate && options.watch)
    {
        refuseToStart ("--watch needs --autoupdate: --autoupdate --watch --output-all <text> is the station");
        return;
    }

    // The station has no window, as the update of several pedals has none.
    const auto noWindow = options.noWindow ? juce::String ("--no-window")
                          : options.watch  ? juce::String ("--watch")
                                           : whyNoDisplay();

    if (noWindow.isNotEmpty())
    {
        if (options.autoupdate)
            startWithoutWindow();
        else if (options.noWindow)
            refuseToStart ("--no-window needs --autoupdate: without it Brellomat is its window");
        else
            refuseToStart ("no display for its window (" + noWindow +
                           "). Start it on a virtual one with xvfb-run -a Brellomat, "
                           "or update without a window: Brellomat --autoupdate --output <port name>");
        return;
    }

    // A stop signal closes the window as its close button does: the upload stops after the
    // message in progress, then the application quits. The watch comes first: the window's
    // start may raise an alert and wait for it to be dismissed, and a signal then quits as
    // soon as the alert's loop lets it, with nothing started (see ContentComp).
    stopSignalWatch = std::make_unique<StopSignalWatch> (
        [this] (int signalNumber)
        {
            windowStoppedBy = signalNumber;

            if (mainWindow != nullptr)
                mainWindow->closeButtonPressed();
            else
                requestApplicationQuit();
        });

    // One that came during the start, held back until now: no window, nothing sent.
    if (stopSignalWatch->caughtSoFar() != 0)
    {
        quit();
        return;
    }

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    setAlertBox (showAlertBox);
    mainWindow = std::make_unique<MainWindow> (options);
}

// A second instance of the same user, or one that cannot tell whether it is, starts nothing.
bool Application::takeInstanceLock()
{
    instanceLock = InstanceLock::takeThisUsers();

    if (instanceLock->getState() == InstanceLock::State::taken)
        return true;

    if (instanceLock->getState() == InstanceLock::State::held)
    {
        // The status stays as the constructor set it: 1 under --autoupdate, else 0. A record
        // asked for is not written: one there from before is not this run's.
        juce::String line (options.autoupdate ? "another Brellomat is running for this user; nothing sent"
                                              : "another Brellomat is running for this user");

        if (options.reportOption && options.reportPath.isNotEmpty())
            line << "; no record written to " << UpdateRecord::reportFile (options.reportPath).getFullPathName();

        printErrorLine (line);

        // A window started from a menu shows nobody its standard error: that start says why
        // nothing opened in a box of its own, and ends with 1.
        if (!options.autoupdate && !options.noWindow && !options.watch && whyNoDisplay().isEmpty())
        {
            setApplicationReturnValue (1);
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); // the window's own look
            setAlertBox (showAlertBox);
            showAlert ({ juce::MessageBoxIconType::InfoIcon, juce::String(),
                         "Brellomat is running for this user already: its window is open, or an update runs "
                         "without one. This start opens nothing." });
            setAlertBox ({});
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        quit();
    }
    else
    {
        refuseToStart ("error: this user's instance lock cannot be taken: " + instanceLock->getProblem());
    }

    return false;
}

void Application::startWithoutWindow()
{
    headlessUpdate = std::make_unique<HeadlessUpdate> (options, stderr, isTerminal (stderr));
    stopSignalWatch = std::make_unique<StopSignalWatch> (
        [this] (int signalNumber)
        {
            headlessUpdate->interrupt (signalNumber);
            requestApplicationQuit();
        });

    // A signal that came during the start, held back until the watch was there, stops the
    // update before it sends anything; the watch's own call follows and quits.
    if (const auto signalNumber = stopSignalWatch->caughtSoFar(); signalNumber != 0)
        headlessUpdate->interrupt (signalNumber);

    if (!headlessUpdate->start())
        quit();
}

void Application::refuseToStart (const juce::String& why)
{
    printErrorLine (why);
    setApplicationReturnValue (1);
    quit();
}

void Application::shutdown()
{
    // Also called when a second instance ends before it started anything: there may be no window.

    // The close waited 5 s at most for the upload thread, which may still be sending: the
    // status and the record are read only once it has ended.
    if (mainWindow != nullptr)
        mainWindow->endUpload();

    if (mainWindow != nullptr && autoupdate)
        setApplicationReturnValue (!mainWindow->updateCompleted() ? 1 : mainWindow->fileNotUsed() ? 2 : 0);

    // The window's unattended update keeps its record too, however it ended.
    if (initialised && headlessUpdate == nullptr && options.autoupdate && options.reportOption
        && !(mainWindow != nullptr && mainWindow->reportRefused()))
        setApplicationReturnValue (writeWindowRecord (getApplicationReturnValue()));

    if (headlessUpdate != nullptr)
        setApplicationReturnValue (headlessUpdate->finish());

    const bool windowMade = mainWindow != nullptr;
    mainWindow = nullptr;
    headlessUpdate = nullptr;
    StopSignalWatch::ignoreUntilExit(); // the status is decided, and the record written
    stopSignalWatch = nullptr; // only now: the upload has ended

    // Set for the window only. Resetting the look and feel reaches JUCE's Desktop, which
    // connects to the display: the update without a window must never do that.
    if (windowMade)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        setAlertBox ({});
    }
}

int Application::writeWindowRecord (int status)
{
    auto record = runRecord ("window", runStart, windowStoppedBy);
    const auto interruption = windowStoppedBy != 0 ? "interrupted by " + record.interruptionName
                                                   : juce::String ("stopped as the window was closed");

    if (mainWindow != nullptr)
        mainWindow->describeUpdate (record, options.fileName, interruption);
    else if (windowStoppedBy != 0)
        record.problems.add (interruption + " before the window started");

    if (const auto problem = writeRunRecord (record, status, UpdateRecord::reportFile (options.reportPath));
        problem.isNotEmpty())
    {
        printErrorLine ("error: " + problem);
        return 1;
    }

    return status;
}
