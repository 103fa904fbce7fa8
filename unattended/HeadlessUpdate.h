#pragma once

#include "PedalUpload.h"
#include "ProgressBoard.h"
#include "ReportStream.h"
#include "core/CommandLineOptions.h"
#include "core/UpdateRecord.h"
#include "firmware/FirmwareBaseClass.h"
#include "transport/MidiPorts.h"
#include "transport/PortWait.h"

#include <cstdio>
#include <optional>
#include <vector>

/** The unattended update without a window: the update panel's transport without its
    selectors (MidiPorts), its image choice (chooseImage) and its upload protocol, with a
    report on standard error in place of its widgets; it makes no widget, so JUCE never
    reaches for the display. An alert has nobody to answer it here, so it becomes an error
    line and ends the update before anything is sent: a named file that cannot be used, or whose image cannot be sent whole, is never
    replaced by the built-in image. Every such refusal ends with the line "nothing sent".

    It updates every pedal the command line names at once, each through a port, transport
    and upload thread of its own (PedalUpload), all with the same image. The lines of one
    pedal name none; with several, every line of a log names its pedal, a terminal shows one
    line a pedal drawn again in place (one that cannot move its cursor gets the log's lines),
    and a table ends the report. A pedal whose port does not open is not started, and one whose upload fails stops alone;
    errors of the command line or the file end the run before anything is sent to any pedal.

    The station (--watch) looks at the ports each time they change (PortChangeWatch: as the
    system announces it, or four times a second) and updates each pedal whose port's name
    holds a text of the command line as its port comes (once per plug-in: a port still there
    at the next look is the pedal already updated), with the log's lines, until a stop signal
    ends it with the table of every pedal; its timer runs only while an upload does. With
    --report its record is written again, whole, as each pedal's update ends.

    The run ends (the application is asked to quit) once every upload has ended, whatever
    ended it: the pedals' protocols have no end callback (onUploadEnd), and a timer looks
    until no pedal's upload runs. The report never waits for standard error's reader (see
    ReportStream): lines it could not write are counted and the closing lines say how many.
    With --report the record of the run is written as it ends. Message thread.
*/
class HeadlessUpdate : private juce::Timer
{
public:
    HeadlessUpdate (const CommandLineOptions& options, std::FILE* report, bool reportOnTerminal,
                    size_t reportWaitingLimit = 16 * 1024);
    ~HeadlessUpdate() override;

    /** Opens the chosen ports and starts the uploads; false, with error lines on the report
        and nothing sent, after an alert, an error of the command line, a report that cannot
        be written, or when no pedal's port could be opened, and false, sending nothing, after
        interrupt(). With --wait, when the ports are not all there yet, it says so in a line
        and waits for them (true): then the uploads start, or when the time is up the choice
        says what is missing, nothing is sent, and the application is asked to quit. */
    bool start();

    /** Stops every upload after its message in progress, or keeps them from starting, for
        this signal. */
    void interrupt (int signalNumber);

    /** Waits for every upload thread to end (after the message in progress, never cutting
        it), writes the closing lines and the record, and gives the exit status: 0 only after
        "Update completed" on every pedal (a stop signal that came once the last pause was
        over stops nothing and is only mentioned), 128 + the signal's number when interrupted
        (also before anything was sent), 1 otherwise, or when the record could not be written.
        Standard error is given up to closingWait to take what it has not taken yet. */
    int finish();

    static constexpr int closingWait = 2000; // milliseconds

private:
    bool nothingSent(); // refused: says so and gives false
    bool mayStart(); // the command line, the record's path, the alerts and the image allow a start
    bool startStation();
    void lookForPedals();
    void followStation();
    bool anyPedalRunning() const;
    void startPedalsThatCame();
    void recordEndedPedals();
    int closeStation (const std::vector<UpdateRecord::Pedal>& rows);
    static bool updatesStopped (const std::vector<UpdateRecord::Pedal>& rows);
    void waitForPorts();
    bool startPedals (const OutputPortsChoice& choice);
    bool choosePedals (const OutputPortsChoice& choice);
    bool startOne();
    bool startSeveral();
    void timerCallback() override;
    int closeReport();
    int closeSeveral();
    int statusFor (bool allCompleted) const; // 0, 128 + the stop signal, or 1
    void noteSignalAfterCompletion (bool allCompleted);
    void reportProgress();
    void drawBoard();
    int writeRecord (int status);
    juce::String interruption() const;
    const UpdateRecord::Image& imageSent();
    bool several() const { return options.watch || pedals.size() > 1; }
    void write (const juce::String& text);
    void writeLine (const juce::String& text); // a whole line, "Brellomat: " first
    void error (const juce::String& text);

    std::FILE* const reportFile;
    ReportStream out;
    const bool onTerminal;
    const bool blockOnTerminal; // several pedals drawn in place: a terminal that moves its cursor
    const CommandLineOptions options;
    const juce::int64 runStart; // by the system's clock
    int alerts = 0;
    bool fileNotUsed = false;
    int interruptedBy = 0;
    bool refused = false; // start() said why nothing was sent
    bool started = false;
    bool recordRefused = false; // the --report path could not be written: no record
    juce::StringArray problems; // the errors that ended the run before anything was sent

    MidiPorts transport { true, false }; // lists the ports the pedals are chosen from
    PortWait portWait; // --wait
    std::unique_ptr<PortChangeWatch> portWatch; // the station's look at the ports as they change
    PortList portsThere; // the station's: its pedals' ports at the last look
    juce::StringArray ambiguousNames; // the station's: names that fitted several ports at the last look
    size_t pedalsRecorded = 0; // the station's: ended pedals in the record written last
    bool recordFailed = false; // the station's record could not be written at some point
    std::unique_ptr<FirmwareBaseClass> firmware;
    std::vector<std::unique_ptr<PedalUpload>> pedals; // after the image: they go first
    ProgressBoard board; // several pedals on a terminal
    std::optional<UpdateRecord::Image> sentImage; // for the table and the record, made once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadlessUpdate)
};
