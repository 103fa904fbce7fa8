#pragma once

#include "ReportStream.h"
#include "UploadReport.h"
#include "core/CommandLineOptions.h"
#include "firmware/FirmwareBaseClass.h"
#include "transport/MidiInterfaceClass.h"
#include "upload/BasicSysexProtocolClass.h"

#include <cstdio>

/** The unattended update without a window: the update panel's transport, image choice and
    upload protocol, with a report on standard error in place of its widgets. An alert has
    nobody to answer it here, so it becomes an error line and ends the update before anything
    is sent: a named file that cannot be used is never replaced by the built-in image.

    The completed upload asks the application to quit, as under --autoupdate with a window;
    an upload that ends otherwise (refused image, port gone) asks too. The report never
    waits for standard error's reader (see ReportStream): lines it could not write are
    counted and the closing lines say how many. Message thread.
*/
class HeadlessUpdate : private juce::Timer
{
public:
    HeadlessUpdate (const CommandLineOptions& options, std::FILE* report, bool reportOnTerminal,
                    size_t reportWaitingLimit = 16 * 1024);
    ~HeadlessUpdate() override;

    /** Opens the chosen port and starts the upload; false, with error lines on the report and
        nothing sent, after an alert or when no port could be opened, and false, sending
        nothing, after interrupt(). */
    bool start();

    /** Stops the upload after the message in progress, or keeps it from starting, for this
        signal. */
    void interrupt (int signalNumber);

    /** Waits for the upload thread to end (after the message in progress, never cutting it),
        writes the closing line and gives the exit status: 0 only after "Update completed",
        128 + the signal's number when interrupted (also before anything was sent), 1
        otherwise. Standard error is given up
        to closingWait to take what it has not taken yet. */
    int finish();

    static constexpr int closingWait = 2000; // milliseconds

private:
    void timerCallback() override;
    int closeReport();
    void reportProgress();
    void write (const juce::String& text);
    void error (const juce::String& text);

    std::FILE* const reportFile;
    ReportStream out;
    const bool onTerminal;
    const CommandLineOptions options;
    int alerts = 0;
    bool fileNotUsed = false;
    int interruptedBy = 0;
    bool refused = false; // start() said why nothing was sent
    bool started = false;
    juce::uint32 startTime = 0;
    bool reportBegun = false;
    juce::String portName;
    std::unique_ptr<UploadReport> report;

    MidiInterfaceClass transport { true, false };
    std::unique_ptr<FirmwareBaseClass> firmware;
    std::unique_ptr<BasicSysexProtocolClass> protocol; // declared last: it goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadlessUpdate)
};
