#include "HeadlessUpdate.h"
#include "PedalTable.h"
#include "ReportLine.h"
#include "Terminal.h"
#include "RunRecord.h"
#include "StopSignals.h"
#include "core/Alerts.h"
#include "core/OutputPortChoice.h"
#include "core/ProcessState.h"
#include "firmware/ImageChoice.h"
#include "firmware/SysexImageCheck.h"

HeadlessUpdate::HeadlessUpdate (const CommandLineOptions& commandLineOptions, std::FILE* reportTo,
                                bool reportOnTerminal, size_t reportWaitingLimit)
    : reportFile (reportTo),
      out (reportTo, reportWaitingLimit),
      onTerminal (reportOnTerminal),
      blockOnTerminal (reportOnTerminal && terminalMovesTheCursor (reportTo)),
      options (commandLineOptions),
      runStart (juce::Time::currentTimeMillis())
{
    JUCE_ASSERT_MESSAGE_THREAD

    setAlertHandler (
        [this] (const Alert& alert)
        {
            ++alerts;
            const auto message = alert.message.replace ("\n", " ").replace ("  ", " ");
            error (alert.title.isEmpty() ? message : alert.title + ": " + message);
        });

    // The panel's choice: a named file that cannot be used is not replaced here, it ends the run.
    auto image = chooseImage (options, false);
    firmware = std::move (image.image);
    fileNotUsed = image.fileNotUsed;

    if (fileNotUsed && alerts == 0)
        error ("File " + options.fileName + " gave no bytes to send");
}

HeadlessUpdate::~HeadlessUpdate()
{
    stopTimer();
    portWait.stop();
    pedals.clear(); // ends the upload threads while the image exists
    setAlertHandler ({});
}

bool HeadlessUpdate::start()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A stop signal during the start: the closing line says so.
    if (interruptedBy != 0)
        return false;

    if (!mayStart())
        return nothingSent();

    if (options.waitOption && !PortWait::portsThere (options))
    {
        waitForPorts();
        return true;
    }

    return startPedals();
}

void HeadlessUpdate::waitForPorts()
{
    writeLine ("waiting up to " + juce::String (options.waitSeconds) + " s for " + PortWait::whatItWaitsFor (options));

    portWait.start (options,
                    [this] (bool portsCame)
                    {
                        // The pedals are chosen from the ports there are now; when the ports
                        // did not come, the choice says what is missing.
                        transport.readOutputsAgain();

                        if (!portsCame)
                            error ("waited " + juce::String (options.waitSeconds) + " s for " +
                                   PortWait::whatItWaitsFor (options) + ": not there in time");

                        if (!startPedals())
                            requestApplicationQuit();
                    });
}

bool HeadlessUpdate::startPedals()
{
    if (!choosePedals())
        return nothingSent();

    if (!(several() ? startSeveral() : startOne()))
        return nothingSent();

    started = true;
    startTimer (100);
    return true;
}

bool HeadlessUpdate::nothingSent()
{
    refused = true;
    writeLine ("nothing sent");
    return false;
}

bool HeadlessUpdate::mayStart()
{
    if (options.problem.isNotEmpty())
    {
        error (options.problem);
        return false;
    }

    if (options.reportOption)
    {
        if (const auto why =
                UpdateRecord::whyNotWritable (UpdateRecord::reportFile (options.reportPath), options.fileName);
            why.isNotEmpty())
        {
            recordRefused = true;
            error ("--report " + options.reportPath.quoted() + " cannot be written: " + why);
            return false;
        }
    }

    if (alerts > 0 || fileNotUsed)
        return false;

    // Checked before any port is opened: an image that cannot be sent whole ends the run as a
    // file that cannot be read does.
    if (const auto check = checkSysexImage (firmware->getCodePtr(), firmware->getSize()); !check.isSendable)
    {
        error ("File " + options.fileName + " cannot be sent: " + check.problem);
        return false;
    }

    return true;
}

bool HeadlessUpdate::choosePedals()
{
    const auto choice = chooseOutputPorts (options, transport.getOutputNames());

    for (const auto& problem : choice.problems)
        error ("Please select an output device: " + problem);

    if (!choice.problems.isEmpty())
        return false;

    for (const auto& port : choice.namedTwice)
        writeLine ("port " + port + " is named more than once: it is one pedal, updated once");

    for (const auto id : choice.ids)
        pedals.push_back (std::make_unique<PedalUpload> (id, transport.getOutputDevices()[id - 1], *firmware));

    return true;
}

bool HeadlessUpdate::startOne()
{
    auto& pedal = *pedals.front();

    if (!pedal.open())
    {
        error ("Please select an output device: " + pedal.openProblem);
        return false;
    }

    pedal.start (onTerminal, false);
    return true;
}

bool HeadlessUpdate::startSeveral()
{
    juce::StringArray labels;

    for (const auto& pedal : pedals)
        labels.add (pedal->label);

    writeLine ("updating " + juce::String ((int) pedals.size()) + " pedals at once with " +
               firmware->getTitle().trim() + ": " + labels.joinIntoString (", "));

    // Every port is opened before any upload starts, so that the uploads begin together.
    std::vector<PedalUpload*> opened;
    juce::StringArray notStarted;

    for (const auto& pedal : pedals)
    {
        if (pedal->open())
        {
            opened.push_back (pedal.get());
        }
        else
        {
            notStarted.add (pedal->label + ": error: not started: " + pedal->openProblem);
            writeLine (notStarted[notStarted.size() - 1]);
        }
    }

    // With no pedal to update these are the errors that ended the run.
    if (opened.empty())
    {
        problems.addArray (notStarted);
        return false;
    }

    // On a terminal the block of lines draws each pedal's; the reports write the log's.
    for (auto* pedal : opened)
        pedal->start (false, true);

    return true;
}

void HeadlessUpdate::interrupt (int signalNumber)
{
    JUCE_ASSERT_MESSAGE_THREAD

    interruptedBy = signalNumber;
    portWait.stop(); // nothing was sent: the closing line says so

    for (auto& pedal : pedals)
        pedal->stop();
}

const UpdateRecord::Image& HeadlessUpdate::imageSent()
{
    // Once: the hash of a large file takes its time.
    if (!sentImage.has_value())
        sentImage = imageRecord (*firmware, options.fileName, fileNotUsed);

    return *sentImage;
}

juce::String HeadlessUpdate::interruption() const
{
    return interruptedBy != 0 ? "interrupted by " + StopSignalWatch::nameOf (interruptedBy) : juce::String();
}

void HeadlessUpdate::timerCallback()
{
    reportProgress();

    for (const auto& pedal : pedals)
        if (pedal->isRunning())
            return;

    // Whatever ended the uploads, the run is over.
    stopTimer();
    requestApplicationQuit();
}

void HeadlessUpdate::reportProgress()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (several() && blockOnTerminal)
    {
        drawBoard();
        return;
    }

    const auto columns = onTerminal && !several() ? terminalColumns (reportFile) : 0;

    for (auto& pedal : pedals)
    {
        // A pedal whose update has ended has nothing more to say: no "STALLED" after its end.
        if (pedal->closed)
            continue;

        write (pedal->progress (now, columns));

        // In a log each pedal's closing line comes as its update ends; the others go on.
        if (several() && pedal->hasStarted() && !pedal->isRunning() && !pedal->closed && interruptedBy == 0)
        {
            pedal->closed = true;
            write (pedal->closing ({}));
        }
    }
}

void HeadlessUpdate::drawBoard()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto columns = terminalColumns (reportFile);
    const auto limit = (columns > 0 ? columns : 80) - 1; // a line that reached the last column would wrap
    int labelWidth = 0;

    for (const auto& pedal : pedals)
        labelWidth = juce::jmax (labelWidth, pedal->label.length());

    juce::StringArray lines;

    for (auto& pedal : pedals)
    {
        const auto line = pedal->label.paddedRight (' ', labelWidth) + "  " +
                          pedal->lineInPlace (now, juce::jmax (1, limit + 1 - labelWidth - 2));
        lines.add (line.substring (0, juce::jmax (0, limit)));
    }

    // The first drawing makes the block; were its text left out, a redraw would go up over
    // lines that are not the block's.
    const auto first = board.isEmpty();
    const auto droppedBefore = out.textsDropped();
    write (board.draw (lines));

    if (first && out.textsDropped() > droppedBefore)
        board.forget();
}

int HeadlessUpdate::finish()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();
    auto status = closeReport();
    status = writeRecord (status);

    if (const auto dropped = out.textsDropped(); dropped > 0)
        writeLine (juce::String (dropped) + (dropped == 1 ? " line" : " lines") +
                   " of this report left out: standard error took no more at the time");

    out.drain (closingWait);
    return status;
}

int HeadlessUpdate::closeReport()
{
    if (several())
        return closeSeveral();

    if (!started)
    {
        if (refused || interruptedBy == 0)
            return 1;

        writeLine (interruption() + " before anything was sent");
        return 128 + interruptedBy;
    }

    auto& pedal = *pedals.front();
    pedal.stopAndWait();
    write (pedal.progress (juce::Time::getMillisecondCounter(), onTerminal ? terminalColumns (reportFile) : 0));
    noteSignalAfterCompletion (pedal.hasCompleted());
    write (pedal.closing (interruption()));

    return statusFor (pedal.hasCompleted());
}

int HeadlessUpdate::closeSeveral()
{
    for (auto& pedal : pedals)
        pedal->stopAndWait();

    bool allCompleted = true;

    if (blockOnTerminal)
    {
        drawBoard();
        write (board.end());
    }

    for (auto& pedal : pedals)
    {
        allCompleted = allCompleted && pedal->hasCompleted();

        if (!blockOnTerminal && pedal->hasStarted() && !pedal->closed)
        {
            pedal->closed = true;
            write (pedal->progress (juce::Time::getMillisecondCounter(), 0));
            write (pedal->closing (interruption()));
        }
    }

    std::vector<UpdateRecord::Pedal> rows;

    for (const auto& pedal : pedals)
        rows.push_back (pedal->record (interruption(), imageSent()));

    noteSignalAfterCompletion (allCompleted);

    write (pedalTable (rows));
    return statusFor (allCompleted);
}

void HeadlessUpdate::noteSignalAfterCompletion (bool allCompleted)
{
    // The last pause was over before the signal came: it stopped nothing, and the run
    // completed, which the closing line, the status and the record all say.
    if (allCompleted && interruptedBy != 0)
        writeLine (StopSignalWatch::nameOf (interruptedBy) + " came after " +
                   (several() ? "every update" : "the update") + " had completed: it stopped nothing");
}

int HeadlessUpdate::statusFor (bool allCompleted) const
{
    if (allCompleted)
        return 0;

    return interruptedBy != 0 ? 128 + interruptedBy : 1;
}

int HeadlessUpdate::writeRecord (int status)
{
    if (!options.reportOption || recordRefused || options.reportPath.isEmpty())
        return status;

    auto record = runRecord ("without a window", runStart, interruptedBy);
    record.image = imageSent();
    record.problems = problems;

    for (const auto& pedal : pedals)
        record.pedals.push_back (pedal->record (interruption(), record.image));

    const auto file = UpdateRecord::reportFile (options.reportPath);

    if (const auto problem = writeRunRecord (record, status, file); problem.isNotEmpty())
    {
        error (problem);
        return status == 0 ? 1 : status;
    }

    writeLine ("report written to " + file.getFullPathName());
    return status;
}

void HeadlessUpdate::write (const juce::String& text)
{
    out.write (text);
}

void HeadlessUpdate::writeLine (const juce::String& text)
{
    write (brellomatLine (text));
}

void HeadlessUpdate::error (const juce::String& text)
{
    if (!started)
        problems.add (text);

    writeLine ("error: " + text);
}
