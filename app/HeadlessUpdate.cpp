/*
 * Runs one firmware upload without a window and turns its outcome into report lines and an exit
 * status. The constructor settles the image, start() opens the port and launches the upload, and a
 * timer then polls the protocol's tally until the upload thread has ended and asks the application
 * to quit. interrupt() records a signal and asks the thread to stop without waiting; finish() does
 * the waiting and closes the report.
 */
#include "HeadlessUpdate.h"
#include "Platform.h"
#include "StopSignals.h"
#include "core/Alerts.h"
#include "core/OutputPortChoice.h"
#include "core/ProcessState.h"
#include "firmware/FirmwareFormFileClass.h"
#include "firmware/OrbelundFirmwareClass.h"

HeadlessUpdate::HeadlessUpdate (const CommandLineOptions& commandLineOptions, std::FILE* reportTo,
                                bool reportOnTerminal, size_t reportWaitingLimit)
    : reportFile (reportTo),
      out (reportTo, reportWaitingLimit),
      onTerminal (reportOnTerminal),
      options (commandLineOptions)
{
    // Installed before the file is read below, so that an alert raised while reading it is counted
    // and reaches the report; start() refuses to send once the count is above 0.
    setAlertHandler (
        [this] (const Alert& alert)
        {
            ++alerts;
            // Keeps an alert on one line of the report: a line break becomes a blank, and the pair
            // of blanks left by an empty line becomes one.
            const auto message = alert.message.replace ("\n", " ").replace ("  ", " ");
            error (alert.title.isEmpty() ? message : alert.title + ": " + message);
        });

    // The panel's choice under --autoupdate: the built-in image at full speed, or the named
    // file's image at the normal pace when the file gives bytes.
    autoupdate = true;
    firmware = std::make_unique<OrbelundFirmwareClass>();
    firmware->setProduct (OrbelundFirmwareClass::shownProduct);
    firmware->setFullSpeed (1);

    if (options.fileOption)
    {
        auto fileImage = std::make_unique<FirmwareFormFileClass> (options.fileName);
        fileNotUsed = fileImage->getCodePtr() == nullptr;

        // An unusable file leaves the built-in image in place, but fileNotUsed makes start()
        // refuse, so it is not sent. The error line here is for a file that gave no bytes and
        // raised no alert.
        if (!fileNotUsed)
            firmware = std::move (fileImage);
        else if (alerts == 0)
            error ("File " + options.fileName + " gave no bytes to send");
    }

    // The protocol gets plain pointers to the transport and the image, so the choice of image has
    // to be final by now.
    protocol = std::make_unique<BasicSysexProtocolClass> (&transport, firmware.get());
}

HeadlessUpdate::~HeadlessUpdate()
{
    stopTimer();
    protocol = nullptr; // ends the upload thread while the transport and the image exist
    setAlertHandler ({});
}

bool HeadlessUpdate::start()
{
    // Setting refused tells closeReport() that the reason is already on the report: it adds no
    // closing line and gives 1, even if a signal arrives afterwards.
    const auto nothingSent = [this]
    {
        refused = true;
        write ("Brellomat: nothing sent\n");
        return false;
    };

    // A stop signal during the start: the closing line says so.
    if (interruptedBy != 0)
        return false;

    if (options.problem.isNotEmpty())
    {
        error (options.problem);
        return nothingSent();
    }

    if (alerts > 0 || fileNotUsed)
        return nothingSent();

    const auto choice = chooseOutputPort (options, transport.getOutputNames());

    if (choice.problem.isNotEmpty())
    {
        error ("Please select an output device: " + choice.problem);
        return nothingSent();
    }

    // Port ids count from 1 and the list from 0: id 3 is the name at index 2.
    portName = transport.getOutputNames()[choice.id - 1];
    transport.setOutputDevice (choice.id);

    if (!transport.IsConnected())
    {
        error ("Please select an output device: " + transport.getOutputProblem());
        return nothingSent();
    }

    startTime = juce::Time::getMillisecondCounter();
    report = std::make_unique<UploadReport> (onTerminal, firmware->getFullSpeed() != 0, startTime);
    started = true;
    protocol->Upload();
    startTimer (100);
    return true;
}

void HeadlessUpdate::interrupt (int signalNumber)
{
    // Before start() it is this value that prevents the upload, since start() tests it first;
    // during an upload it selects the closing line and the exit status.
    interruptedBy = signalNumber;
    protocol->signalThreadShouldExit();
}

void HeadlessUpdate::timerCallback()
{
    reportProgress();

    // Whatever ended the upload, the run is over: a completed upload has asked already.
    if (!protocol->isThreadRunning())
    {
        stopTimer();
        requestApplicationQuit();
    }
}

void HeadlessUpdate::reportProgress()
{
    const auto tally = protocol->getTally();

    // The heading waits until the tally knows how many messages there are. An upload that ends
    // before that gets no progress lines, just its closing line.
    if (!reportBegun && tally.messageCount > 0)
    {
        reportBegun = true;
        write (report->begin (firmware->getTitle(), portName, tally));
    }

    if (!reportBegun)
        return;

    // Each redraw fits the terminal as it is now: a resized window is followed at once.
    if (onTerminal)
        report->setTerminalColumns (terminalColumns (reportFile));

    write (report->update (tally, juce::Time::getMillisecondCounter()));
}

int HeadlessUpdate::finish()
{
    stopTimer();
    const auto status = closeReport();

    // Read after closeReport(), so that lines dropped while closing are counted too. The status is
    // already fixed: a slow reader of the report cannot change it.
    if (const auto dropped = out.textsDropped(); dropped > 0)
        write ("Brellomat: " + juce::String (dropped) + (dropped == 1 ? " line" : " lines") +
               " of this report left out: standard error took no more at the time\n");

    out.drain (closingWait);
    return status;
}

int HeadlessUpdate::closeReport()
{
    const auto interruption = "interrupted by " + StopSignalWatch::nameOf (interruptedBy);

    if (!started)
    {
        // Reached when start() refused, or did not get as far as the upload without any signal.
        // Otherwise a signal came first and the status is 128 plus its number, 143 for signal 15.
        if (refused || interruptedBy == 0)
            return 1;

        write ("Brellomat: " + interruption + " before anything was sent\n");
        return 128 + interruptedBy;
    }

    protocol->signalThreadShouldExit();
    // -1 waits without a time limit. Progress and tally are read after this, when the thread can
    // no longer change them, so the closing line carries the final counts.
    protocol->waitForThreadToExit (-1);
    reportProgress();

    const auto tally = protocol->getTally();
    const auto howFar = juce::String (tally.messagesSent) + " of " + juce::String (tally.messageCount) + " messages";

    // Tested before the signal: an upload that completed although a signal came late still counts
    // as completed and gives 0.
    if (protocol->hasCompleted())
    {
        write (report->end ("Update completed: " + howFar + ", " + UploadReport::formatCount (tally.bytesSent) +
                            " bytes in " +
                            UploadReport::formatSeconds (juce::Time::getMillisecondCounter() - startTime)));
        return 0;
    }

    if (interruptedBy != 0)
    {
        write (report->end (tally.messagesSent == 0
                                ? interruption + " before anything was sent"
                                : interruption + " after " + howFar + ", each sent whole; nothing more was sent"));
        return 128 + interruptedBy;
    }

    // Neither completed nor interrupted, so the protocol's own progress text has to give the
    // reason.
    write (report->end ("error: " + protocol->getProgressText()));
    return 1;
}

void HeadlessUpdate::write (const juce::String& text)
{
    out.write (text);
}

void HeadlessUpdate::error (const juce::String& text)
{
    // This just writes the line. It leaves alerts and refused as they are, so a caller that must
    // stop the update has to do that itself.
    write ("Brellomat: error: " + text + "\n");
}
