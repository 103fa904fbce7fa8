#include "HeadlessUpdate.h"
#include "PedalTable.h"
#include "ReportLine.h"
#include "Terminal.h"
#include "RunRecord.h"
#include "StopSignals.h"
#include "core/Alerts.h"
#include "core/OutputPortChoice.h"
#include "core/ProcessState.h"
#include "core/RecordFile.h"
#include "firmware/ImageChoice.h"
#include "firmware/SysexImageCheck.h"

#include <algorithm>

namespace
{
/** "whose port's name contains "Plinx"", "whose port is named "Plinx MIDI 1" (or is the only
    one with it in its name)", "of serial number 0002", "in USB socket 1-4", joined with "or". */
juce::String stationPedals (const CommandLineOptions& options)
{
    const auto quotedList = [] (const juce::StringArray& texts, bool quote)
    {
        juce::StringArray list;

        for (const auto& text : texts)
            list.add (quote ? text.quoted() : text);

        return list.joinIntoString (" or ");
    };

    juce::StringArray ways;

    if (!options.outputAllTexts.isEmpty())
        ways.add ("whose port's name contains " + quotedList (options.outputAllTexts, true));

    if (!options.outputNames.isEmpty())
        ways.add ("whose port is named " + quotedList (options.outputNames, true) +
                  " (or is the only one with it in its name)");

    if (!options.serials.isEmpty())
        ways.add ("of serial number " + quotedList (options.serials, false));

    if (!options.usbSockets.isEmpty())
        ways.add ("in USB socket " + quotedList (options.usbSockets, false));

    return ways.joinIntoString (" or ");
}
} // namespace

HeadlessUpdate::HeadlessUpdate (const CommandLineOptions& commandLineOptions, std::FILE* reportTo,
                                bool reportOnTerminal, size_t reportWaitingLimit)
    : reportFile (reportTo),
      out (reportTo, reportWaitingLimit),
      onTerminal (reportOnTerminal),
      // The station's pedals are many over a run: each writes its lines to the log.
      blockOnTerminal (reportOnTerminal && !commandLineOptions.watch && terminalMovesTheCursor (reportTo)),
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
    portWatch = nullptr;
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

    if (options.watch)
        return startStation();

    // The pedals are chosen once, from the ports there are now or, for a wait, from those
    // there are as it ends: each upload opens the very port chosen for it. Only ports that
    // may yet come are waited for: an ambiguous name is refused at once.
    transport.readOutputsAgain();
    const auto choice = chooseOutputPorts (options, transport.getOutputPorts());

    if (options.waitOption && PortWait::mayMend (choice))
    {
        waitForPorts();
        return true;
    }

    return startPedals (choice);
}

void HeadlessUpdate::waitForPorts()
{
    writeLine ("waiting up to " + juce::String (options.waitSeconds) + " s for " + PortWait::whatItWaitsFor (options));

    portWait.start (options,
                    [this] (const OutputPortsChoice& choice)
                    {
                        // When the ports did not come, the choice says what is missing.
                        if (PortWait::mayMend (choice))
                            error ("waited " + juce::String (options.waitSeconds) + " s for " +
                                   PortWait::whatItWaitsFor (options) + ": not there in time");

                        if (!startPedals (choice))
                            requestApplicationQuit();
                    });
}

bool HeadlessUpdate::startStation()
{
    writeLine ("station: each pedal " + stationPedals (options) + " is updated with " + firmware->getTitle().trim() +
               " as it comes, once each time it is plugged in; a stop signal (Ctrl+C) ends the station");
    started = true;
    portWatch = std::make_unique<PortChangeWatch> (PortWait::lookInterval, [this] { lookForPedals(); });
    lookForPedals(); // those there as it starts
    return true;
}

void HeadlessUpdate::lookForPedals()
{
    if (interruptedBy != 0)
        return;

    startPedalsThatCame();

    // The reports follow the uploads ten times a second while any runs.
    if (anyPedalRunning() && !isTimerRunning())
        startTimer (100);
}

void HeadlessUpdate::followStation()
{
    reportProgress();
    recordEndedPedals();

    // A station runs for many pedals: each one's port is let go once its update has ended.
    for (auto& pedal : pedals)
        if (pedal->closed)
            pedal->closePort();

    if (!anyPedalRunning())
        stopTimer(); // every closing line is written
}

bool HeadlessUpdate::anyPedalRunning() const
{
    return std::any_of (pedals.begin(), pedals.end(), [] (const auto& pedal) { return pedal->isRunning(); });
}

void HeadlessUpdate::startPedalsThatCame()
{
    transport.readOutputsAgain();
    const auto& ports = transport.getOutputPorts();
    const auto choice = watchedPorts (options, ports);
    PortList watched;

    // A name that fits several ports names none of them: said once each time that changes.
    if (choice.ambiguous != ambiguousNames)
        for (const auto& ambiguity : choice.ambiguous)
            writeLine ("not updated: " + ambiguity + "; give the whole name, --serial or --usb-port");

    ambiguousNames = choice.ambiguous;

    for (const auto id : choice.ids)
    {
        const auto& port = ports.getReference (id - 1);
        watched.add (port);

        // Once per plug-in: a port that stayed, unit and all, is the pedal already updated.
        if (portsThere.contains (port))
            continue;

        auto& pedal = *pedals.emplace_back (std::make_unique<PedalUpload> (id, port, *firmware));

        if (pedal.open())
        {
            pedal.start (false, true);
        }
        else
        {
            pedal.closed = true;
            writeLine (pedal.label + ": error: not started: " + pedal.openProblem);
        }
    }

    // The operator sees that a pedal's port has gone and the next may come.
    for (const auto& port : portsThere)
        if (!watched.contains (port))
            for (auto pedal = pedals.rbegin(); pedal != pedals.rend(); ++pedal)
                if ((*pedal)->port == port)
                {
                    writeLine ((*pedal)->label + ": unplugged");
                    break;
                }

    portsThere = watched;
}

void HeadlessUpdate::recordEndedPedals()
{
    // A stream (a pipe, /dev/stdout) takes one record, the last: each one more would be a
    // second JSON document after the first.
    if (!options.reportOption || recordRefused || isRecordStream (UpdateRecord::reportFile (options.reportPath)))
        return;

    std::vector<UpdateRecord::Pedal> ended;

    for (const auto& pedal : pedals)
        if (pedal->closed)
            ended.push_back (pedal->record ({}, imageSent()));

    if (ended.size() == pedalsRecorded)
        return;

    // The whole record again, replacing the one before at once: the pedals already done are
    // kept however the station ends.
    pedalsRecorded = ended.size();
    auto record = runRecord ("station", runStart, 0);
    record.running = true;
    record.image = imageSent();
    record.pedals = ended;

    if (const auto problem = writeRunRecord (record, 1, UpdateRecord::reportFile (options.reportPath));
        problem.isNotEmpty())
    {
        recordFailed = true;
        error (problem);
    }
}

bool HeadlessUpdate::startPedals (const OutputPortsChoice& choice)
{
    if (!choosePedals (choice))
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

bool HeadlessUpdate::choosePedals (const OutputPortsChoice& choice)
{
    for (const auto& problem : choice.problems)
        error ("Please select an output device: " + problem);

    if (!choice.problems.isEmpty())
        return false;

    for (const auto& port : choice.namedTwice)
        writeLine ("port " + port + " is named more than once: it is one pedal, updated once");

    for (const auto& chosen : choice.pedals)
        pedals.push_back (std::make_unique<PedalUpload> (chosen.id, chosen.port, *firmware));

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
    if (options.watch)
    {
        followStation();
        return;
    }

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
    // A start refused before anything was sent is an error, the station's too.
    if (refused)
        return 1;

    if (several())
        return closeSeveral();

    if (!started)
    {
        if (interruptedBy == 0)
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

    if (options.watch)
        return closeStation (rows);

    noteSignalAfterCompletion (allCompleted);

    write (pedalTable (rows));
    return statusFor (allCompleted);
}

int HeadlessUpdate::closeStation (const std::vector<UpdateRecord::Pedal>& rows)
{
    const auto stopped = updatesStopped (rows);
    const auto allCompleted =
        std::all_of (rows.begin(), rows.end(), [] (const auto& row) { return row.result == PedalResult::completed; });

    if (interruptedBy != 0)
        writeLine (StopSignalWatch::nameOf (interruptedBy) + " ended the station" +
                   (stopped ? ", and the updates under way after their message in progress" : ""));

    if (rows.empty())
        writeLine ("no pedal came");
    else
        write (pedalTable (rows));

    if (stopped)
        return 128 + interruptedBy;

    return allCompleted ? 0 : 1;
}

bool HeadlessUpdate::updatesStopped (const std::vector<UpdateRecord::Pedal>& rows)
{
    return std::any_of (rows.begin(), rows.end(), [] (const auto& row) { return row.result == PedalResult::interrupted; });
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

    auto record = runRecord (options.watch ? "station" : "without a window", runStart, interruptedBy);
    record.image = imageSent();
    record.problems = problems;

    for (const auto& pedal : pedals)
        record.pedals.push_back (pedal->record (interruption(), record.image));

    // A signal that ended the station between pedals stopped nothing.
    if (options.watch && interruptedBy != 0 && !updatesStopped (record.pedals))
    {
        record.signalAfterCompletion = record.interruptionName;
        record.interruptedBy = 0;
        record.interruptionName = {};
    }

    // A record that could not be written while the station ran failed the run: the record
    // written at the end says so too.
    if (recordFailed && status == 0)
        status = 1;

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
