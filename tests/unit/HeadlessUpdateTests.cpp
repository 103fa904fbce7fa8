/*
 * Runs updates without a window against three virtual MIDI ports and compares what the ports
 * received, the report lines, the JSON record and the exit status. HeadlessRig parses a command
 * line, hands the update a temporary report file and pumps messages until a quit is requested;
 * finish then gives the status. Tests that step in midway call start, pump messages and call
 * finish themselves, in that order, with an interruption, an unplugged port or a removed folder in
 * between. Later tests start the station with --watch. The test MIDI service takes port indexes
 * from 0, while options, labels and report lines count from 1.
 */
#include "unattended/HeadlessUpdate.h"
#include "unattended/StopSignals.h"
#include "firmware/OrbelundFirmwareClass.h"
#include "support/MessageChecks.h"
#include "support/ReportLines.h"
#include "support/TempFolder.h"
#include "support/UploadRig.h"

#include <csignal>
#include <gtest/gtest.h>

namespace
{
/** A report file that the test reads back. */
struct ReportFile
{
    // A file from std::tmpfile is removed when it is closed, so nothing is left to clean up.
    // HeadlessRig declares its report before its update, so the update that writes to this handle
    // is destroyed before the handle is closed.
    ~ReportFile() { std::fclose (file); }

    // Gives the whole report so far, read through the same handle that the update writes to. It
    // may be called during a run, as a station test does while it pumps messages: reading to the
    // end leaves the position where the next line belongs. The final line end is trimmed, so the
    // last element is the last line written.
    juce::StringArray lines() const
    {
        // C requires a flush or a seek between writing to a stream and reading from it. The rewind
        // also makes every call start again from the first line.
        std::fflush (file);
        std::rewind (file);
        std::string text;
        char buffer[4096];

        // fread returns 0 at the end of the file, which ends the loop. Having met the end is also
        // what lets the next write follow without another seek.
        while (const auto n = std::fread (buffer, 1, sizeof (buffer), file))
            text.append (buffer, n);

        return juce::StringArray::fromLines (juce::String (text).trimEnd());
    }

    std::FILE* file = std::tmpfile();
};

/** An update without a window through three virtual ports, run to its end as the
    application runs it: until it asks to quit. */
struct HeadlessRig
{
    /** describe: what is done to the ports before the update lists them (names, units). */
    explicit HeadlessRig (const juce::String& commandLine, std::function<void (TestMidiService&)> describe = {})
        : described (apply (describe, ports.service)),
          update (readCommandLine (commandLine), report.file, false)
    {
    }

    // Returns the exit status. A refused start has no upload to wait for, so finish is called at
    // once. The wait uses EXPECT because ASSERT works only in functions that return void; if the
    // wait gives up, finish still runs and the failure is recorded.
    int runToTheEnd()
    {
        if (!update.start())
            return update.finish();

        EXPECT_TRUE (pumpMessagesUntil ([this] { return quit.requests > 0; }));
        return update.finish();
    }

    // Exists so that the ports can be changed from within the initialiser list: its result fills
    // the member `described`, which comes before the update. With no function given, the ports
    // keep their virtual names.
    static bool apply (const std::function<void (TestMidiService&)>& describe, TestMidiService& service)
    {
        if (describe)
            describe (service);

        return true;
    }

    // The order of these members matters, as they are initialised from top to bottom: first the
    // ports, then their description, then the quit watch and the report file, and last the update
    // that uses them. Moving `update` up would hand it a report file that does not exist yet, or
    // ports not yet described. Destruction runs the other way, so the update goes first.
    VirtualPorts ports { 3 };
    const bool described;
    QuitWatch quit { true };
    ReportFile report;
    HeadlessUpdate update;
};

/** Ports 1 and 2 are two pedals of one model: one name, two serial numbers, two sockets. */
void makeTwins (TestMidiService& service)
{
    // The two differ only in socket and serial number; the name and the last two numbers are the
    // same. Index 2 is left alone and stays "Virtual Out 3", a port without a USB unit, which the
    // tests use as a contrast.
    service.describeOutput (0, "Plinx MIDI 1", { "1-1", "0001", 0x1209, 0x0001 });
    service.describeOutput (1, "Plinx MIDI 1", { "1-2", "0002", 0x1209, 0x0001 });
}
} // namespace

TEST (HeadlessUpdate, SendsTheBuiltInImageAndReportsEachTenth)
{
    HeadlessRig rig ("--autoupdate --output \"Virtual Out 2\"");

    ASSERT_EQ (rig.runToTheEnd(), 0);

    OrbelundFirmwareClass image;
    EXPECT_TRUE (sameMessages (rig.ports.service.sentTo (1), Bytes (image.getCodePtr(), image.getCodePtr() + image.getSize())));
    // The option named one port, index 1, so its neighbours on both sides must have received
    // nothing.
    EXPECT_TRUE (rig.ports.service.sentTo (0).empty());
    EXPECT_TRUE (rig.ports.service.sentTo (2).empty());

    expectLogReportOfTheBuiltInImage (rig.report.lines(), "Virtual Out 2");
}

// Two pedals of one model: a name alone does not choose between them, their serial numbers
// and sockets do, and every line and the record say which unit each update went to.
TEST (HeadlessUpdate, TwinsAreChosenAndToldApartByWhatTheyAre)
{
    // One command line and what it must lead to. An empty `updated` means that the choice is
    // refused: status 1, an error as the first line, and no port receives anything.
    struct Case
    {
        const char* options;
        int status;
        std::vector<int> updated; // output indexes, in the record's order
        juce::String firstLine;
    };

    // The order of `updated` follows the order of the options, not that of the ports: "Virtual Out
    // 3" and then serial 0002 gives { 2, 1 }, and the first line names port 3 before port 2. With
    // --output-all one pattern takes both twins, in port order, where --output with their shared
    // name is refused as ambiguous.
    const Case cases[] = {
        { "--serial 0002", 0, { 1 },
          "Brellomat: sending Plinx version 1.1.01 - R353 to \"Plinx MIDI 1\" (serial 0002): 297 messages" },
        { "--usb-port 1-1", 0, { 0 },
          "Brellomat: sending Plinx version 1.1.01 - R353 to \"Plinx MIDI 1\" (serial 0001): 297 messages" },
        { "--output \"Plinx MIDI 1\"", 1, {},
          "Brellomat: error: Please select an output device: 2 ports are named \"Plinx MIDI 1\": 1 \"Plinx MIDI 1\" "
          "(serial 0001), 2 \"Plinx MIDI 1\" (serial 0002); choose one by what it is, with --serial or --usb-port in place of --output" },
        { "--serial 0003", 1, {},
          "Brellomat: error: Please select an output device: --serial 0003: no port is of that USB device" },
        { "--output \"Virtual Out 3\" --serial 0002", 0, { 2, 1 },
          "Brellomat: updating 2 pedals at once with Plinx version 1.1.01 - R353: 3 \"Virtual Out 3\", "
          "2 \"Plinx MIDI 1\" (serial 0002)" },
        { "--output-all plinx", 0, { 0, 1 },
          "Brellomat: updating 2 pedals at once with Plinx version 1.1.01 - R353: 1 \"Plinx MIDI 1\" (serial 0001), "
          "2 \"Plinx MIDI 1\" (serial 0002)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options);
        TempFolder folder;
        const auto record = folder.file ("record.json");
        HeadlessRig rig ("--autoupdate " + juce::String (c.options) + " --report " + record.getFullPathName().quoted(),
                         makeTwins);

        const auto status = rig.runToTheEnd();
        const auto lines = rig.report.lines();
        ASSERT_EQ (status, c.status) << lines.joinIntoString ("\n");
        ASSERT_FALSE (lines.isEmpty());
        EXPECT_TRUE (lines[0].startsWith (c.firstLine)) << lines.joinIntoString ("\n");

        for (int k = 0; k < 3; ++k)
        {
            // All three ports are checked in every case, so an image that went to the wrong twin
            // fails twice: once at the port that should have had it and once at the port that
            // should not.
            const bool updated = std::find (c.updated.begin(), c.updated.end(), k) != c.updated.end();
            EXPECT_TRUE (updated ? sameMessages (rig.ports.service.sentTo (k), builtInImage())
                                 : rig.ports.service.sentTo (k).empty())
                << "port " << k + 1;
        }

        const auto json = juce::JSON::parse (record);
        // For a refused choice the expected size is 0, and the loop below has nothing to visit.
        // ASSERT is needed because that loop indexes the pedals by position.
        ASSERT_EQ (json["pedals"].size(), (int) c.updated.size()) << record.loadFileAsString();

        for (int p = 0; p < (int) c.updated.size(); ++p)
        {
            const auto& usb = json["pedals"][p]["usb"];
            const auto index = c.updated[(size_t) p];
            EXPECT_EQ (json["pedals"][p]["result"].toString(), "completed");

            if (index == 2)
            {
                EXPECT_TRUE (usb.isVoid()) << "a virtual port has no unit";
                continue;
            }

            EXPECT_EQ (usb["serial"].toString(), index == 0 ? "0001" : "0002");
            EXPECT_EQ (usb["socket"].toString(), index == 0 ? "1-1" : "1-2");
            EXPECT_EQ (usb["vendorId"].toString(), "1209"); // as lsusb and --list-ports write them
            EXPECT_EQ (usb["productId"].toString(), "0001");
        }

        // Among the cases only "--output-all plinx" updates exactly { 0, 1 }. Its table must tell
        // the twins apart by serial number, since number and name alone would leave two rows that
        // differ only in the port number.
        if (c.updated == std::vector<int> { 0, 1 })
        {
            EXPECT_TRUE (lines.contains ("Brellomat: 2 pedals: 2 completed")) << lines.joinIntoString ("\n");

            for (const auto* unit : { "1 \"Plinx MIDI 1\" (serial 0001)  completed  297/297",
                                      "2 \"Plinx MIDI 1\" (serial 0002)  completed  297/297" })
                EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (const juce::String& line)
                                          { return line.startsWith ("Brellomat: " + juce::String (unit)); }))
                    << unit << "\n" << lines.joinIntoString ("\n");
        }
    }
}

TEST (HeadlessUpdate, SaysWhenNoMessageHasGoneOutForLongAndWhenItMovesAgain)
{
    // A slow port is a stall and not a failure: the report says so once the wait has lasted two
    // seconds, and the run still ends with status 0 and all 297 messages sent.
    HeadlessRig rig ("--autoupdate --outputid 1");

    // The port takes 2.5 s over message 5, as a busy driver might.
    rig.ports.service.onSend = [sends = 0]() mutable
    {
        // The counter lives in the mutable lambda and goes up before the comparison, so the fifth
        // call sleeps. Four messages are through by then, hence "after message 4". The 2.5 s lie
        // between 2 and 3, so the line reads 0:02.
        if (++sends == 5)
            juce::Thread::sleep (2500);
    };

    ASSERT_EQ (rig.runToTheEnd(), 0);

    const auto lines = rig.report.lines();
    const auto stalled = lines.indexOf ("Brellomat: STALLED: no message for 0:02 after message 4 of 297");
    ASSERT_GE (stalled, 0) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[stalled + 1], "Brellomat: moving again");
    EXPECT_EQ (rig.ports.service.sentTo (0).size(), 297u);
}

namespace
{
// Gives the lines of one pedal without their prefix, in report order. The label must be followed
// by a colon, which leaves out the table's rows, where spaces follow it: from "Brellomat: 1
// "Virtual Out 1": sending ..." remains "sending ...".
juce::StringArray linesNaming (const juce::StringArray& lines, const juce::String& label)
{
    juce::StringArray named;

    for (const auto& line : lines)
        if (line.startsWith ("Brellomat: " + label + ": "))
            named.add (line.fromFirstOccurrenceOf (label + ": ", false, false));

    return named;
}

const juce::String pedalLabels[] = { "1 \"Virtual Out 1\"", "2 \"Virtual Out 2\"", "3 \"Virtual Out 3\"" };
} // namespace

TEST (HeadlessUpdate, SeveralPedalsAtOnceEachWithLinesOfItsOwnAndATable)
{
    TempFolder folder;
    const auto record = folder.file ("record.json");
    HeadlessRig rig ("--autoupdate --output-all virtual --report " + record.getFullPathName().quoted());

    // Port 3 takes nothing more from the 60th message sent to any port on.
    std::atomic<int> sends { 0 };
    // The count runs over all three ports together, so the refusal falls while all of them are
    // busy. Equality with 60 holds for one call alone, and the refusal is therefore set up once,
    // for index 2.
    rig.ports.service.onSend = [&]
    {
        if (++sends == 60)
            rig.ports.service.refuseSends (2, "Input/output error");
    };

    ASSERT_EQ (rig.runToTheEnd(), 1);

    const auto image = builtInImage();
    EXPECT_TRUE (sameMessages (rig.ports.service.sentTo (0), image));
    EXPECT_TRUE (sameMessages (rig.ports.service.sentTo (1), image));
    // How many messages port 3 took depends on how the three uploads interleave, about 20 if they
    // take even turns. The later expectations are therefore built from this count instead of a
    // fixed number.
    const auto failedAfter = rig.ports.service.sentTo (2).size();
    ASSERT_LT (failedAfter, 297u);
    EXPECT_TRUE (wholeMessagesFromTheStart (rig.ports.service.sentTo (2), image));

    const auto lines = rig.report.lines();
    ASSERT_GE (lines.size(), 1);
    EXPECT_EQ (lines[0], "Brellomat: updating 3 pedals at once with Plinx version 1.1.01 - R353: " +
                             juce::StringArray (pedalLabels, 3).joinIntoString (", "));

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (pedalLabels[k]);
        const auto own = linesNaming (lines, pedalLabels[k]);
        ASSERT_GE (own.size(), 2) << lines.joinIntoString ("\n");
        // The estimate comes from the pauses: 297 messages at 15 ms each make 4455 ms, written as
        // 0:04.
        EXPECT_EQ (own[0], "sending Plinx version 1.1.01 - R353: 297 messages, 47,218 bytes at full speed (15 ms "
                           "after each message), about 0:04");

        // A line at each further tenth, in order.
        int tenths = 0;

        // The first line announces the upload and the last one tells its end; those between are
        // progress lines that begin with a percentage. Whole tenths must grow strictly from 0: 10
        // and then 20 percent give 1 and 2, while 20 and then 25 would give 2 twice and fail.
        for (int i = 1; i < own.size() - 1; ++i)
        {
            const auto percent = own[i].trim().getIntValue();
            EXPECT_GT (percent / 10, tenths) << own[i];
            tenths = percent / 10;
        }

        const auto sent = juce::String (k < 2 ? 297 : (int) failedAfter);
        // The time taken differs from run to run, so the expected text borrows it from the line
        // itself and the comparison covers what stands before it. For the failed pedal the message
        // named is the one after the last that was taken: 20 taken means message 21.
        EXPECT_EQ (own[own.size() - 1], k < 2 ? "Update completed: 297 of 297 messages, 47,218 bytes in " +
                                                    own[own.size() - 1].fromLastOccurrenceOf ("bytes in ", false, false)
                                              : "error: Update failed: message " + juce::String (failedAfter + 1) +
                                                    " of 297 did not reach the MIDI port (Input/output error)");
    }

    // Every line names its pedal but the opening one, the table and the record's.
    const auto table = lines.indexOf ("Brellomat: 3 pedals: 2 completed, 1 failed");
    // indexOf gives -1 when the line is absent, and 0 would put the table before the opening line.
    // The loop and the row offsets below count from this index: the heading at +1, then the pedals
    // in port order from +2 to +4.
    ASSERT_GT (table, 0) << lines.joinIntoString ("\n");

    for (int i = 1; i < table; ++i)
        EXPECT_TRUE (lines[i].startsWith ("Brellomat: 1 \"") || lines[i].startsWith ("Brellomat: 2 \"")
                     || lines[i].startsWith ("Brellomat: 3 \""))
            << lines[i];

    EXPECT_TRUE (lines[table + 1].startsWith ("Brellomat: pedal              result     messages  bytes")) << lines[table + 1];
    EXPECT_TRUE (lines[table + 2].startsWith ("Brellomat: 1 \"Virtual Out 1\"  completed  297/297   47,218/47,218  "));
    EXPECT_TRUE (lines[table + 4].startsWith ("Brellomat: 3 \"Virtual Out 3\"  failed     " + juce::String (failedAfter)
                                              + "/297"));
    EXPECT_TRUE (lines[table + 4].endsWith ("  message " + juce::String (failedAfter + 1) +
                                            " of 297 did not reach the MIDI port (Input/output error)"))
        << lines[table + 4];
    EXPECT_EQ (lines[lines.size() - 1], "Brellomat: report written to " + record.getFullPathName());

    // The record says the same.
    const auto json = juce::JSON::parse (record);
    ASSERT_TRUE (json.isObject()) << record.loadFileAsString();
    const auto* pedals = json["pedals"].getArray();
    ASSERT_NE (pedals, nullptr);
    ASSERT_EQ (pedals->size(), 3);

    for (int k = 0; k < 3; ++k)
    {
        const auto& pedal = (*pedals)[k];
        const auto sent = rig.ports.service.sentTo (k);
        EXPECT_EQ (pedal["identifier"].toString(), "virtual-out-" + juce::String (k + 1));
        // Message and byte counts in the record are compared with what the port really received,
        // so the failed pedal's partial count is checked as strictly as the complete ones.
        EXPECT_EQ ((juce::int64) pedal["messagesSent"], (juce::int64) sent.size());
        EXPECT_EQ ((juce::int64) pedal["bytesSent"], (juce::int64) joined (sent).size());
        EXPECT_EQ (pedal["result"].toString(), k < 2 ? "completed" : "failed");
    }

    // One failed pedal makes the whole run failed, although the other two completed.
    EXPECT_EQ (json["result"].toString(), "failed");
    EXPECT_EQ ((int) json["exitStatus"], 1);
}

TEST (HeadlessUpdate, SeveralPedalsEndTheRunOnceAfterTheLastUploadHasEnded)
{
    // start and the wait are called here in place of runToTheEnd, so that the ports can be
    // examined after the quit request and before finish. A request made when the first pedal
    // completed would show as a port with fewer than 297 messages.
    HeadlessRig rig ("--autoupdate --outputid 1 --outputid 2 --outputid 3");
    ASSERT_TRUE (rig.update.start());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.quit.requests > 0; }));

    // A pedal whose update completes asks nothing of the application: the run ends once,
    // after every pedal has taken the whole image.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (rig.ports.service.sentTo (k).size(), 297u) << pedalLabels[k];

    EXPECT_EQ (rig.update.finish(), 0);
    EXPECT_EQ (rig.quit.requests, 1);
}

TEST (HeadlessUpdate, AnInterruptionStopsEveryPedalAfterItsMessageInProgress)
{
    HeadlessRig rig ("--autoupdate --outputid 1 --outputid 2 --outputid 3");
    ASSERT_TRUE (rig.update.start());

    // Waits until all three uploads are well under way. At 15 ms after each message, 50 messages
    // take about 0.75 s and the remaining 247 about 3.7 s, which leaves time to interrupt before
    // an upload completes.
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            for (int k = 0; k < 3; ++k)
                if (rig.ports.service.sentTo (k).size() < 50)
                    return false;

            return true;
        }));

    rig.update.interrupt (2); // SIGINT
    // The status follows the shell's convention of 128 plus the signal number, here 130.
    EXPECT_EQ (rig.update.finish(), 128 + 2);

    const auto image = builtInImage();
    const auto lines = rig.report.lines();

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (pedalLabels[k]);
        const auto sent = rig.ports.service.sentTo (k);
        ASSERT_LT (sent.size(), 297u);
        // What a port received must be an unbroken run of whole messages from the start of the
        // image. The count in the pedal's last line below is then the number of messages that
        // arrived.
        EXPECT_TRUE (wholeMessagesFromTheStart (sent, image));

        const auto own = linesNaming (lines, pedalLabels[k]);
        ASSERT_FALSE (own.isEmpty());
        EXPECT_EQ (own[own.size() - 1], "interrupted by SIGINT after " + juce::String ((int) sent.size()) +
                                            " of 297 messages, each sent whole; nothing more was sent");
    }

    EXPECT_TRUE (lines.contains ("Brellomat: 3 pedals: 3 interrupted")) << lines.joinIntoString ("\n");
}

TEST (HeadlessUpdate, APortThatDoesNotOpenLeavesItsPedalNotStartedAndTheOthersGoOn)
{
    HeadlessRig rig ("--autoupdate --output \"Virtual Out 1\" --output \"Virtual Out 2\"");
    rig.ports.service.failToOpenOutput (0, "is in use by another program: close it, then pick the port again");

    // The status is 1 because one pedal was not updated, even though the other took the whole
    // image.
    ASSERT_EQ (rig.runToTheEnd(), 1);
    EXPECT_TRUE (rig.ports.service.sentTo (0).empty());
    EXPECT_TRUE (sameMessages (rig.ports.service.sentTo (1), builtInImage()));

    const auto lines = rig.report.lines();
    const juce::String why = "The MIDI port \"Virtual Out 1\" is in use by another program: close it, then pick the "
                             "port again";
    // This comes right after the opening line, as the port is refused before its pedal has
    // anything to send. The same reason closes the pedal's row in the table, where 0/297 and a
    // dash for the time show that no upload ran.
    EXPECT_EQ (lines[1], "Brellomat: 1 \"Virtual Out 1\": error: not started: " + why);
    EXPECT_TRUE (lines.contains ("Brellomat: 2 pedals: 1 completed, 1 not-started")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Brellomat: 1 \"Virtual Out 1\"  not-started  0/297     0/47,218       -      " + why))
        << lines.joinIntoString ("\n");
}

namespace
{
/** The lines of a report up to its last but the line that says where the record went. */
juce::StringArray withoutRecordLine (juce::StringArray lines)
{
    if (!lines.isEmpty() && lines[lines.size() - 1].startsWith ("Brellomat: report written to "))
        lines.remove (lines.size() - 1);

    return lines;
}
} // namespace

#ifdef SIGHUP
constexpr int terminalClosed = SIGHUP;
#else
constexpr int terminalClosed = SIGINT; // Windows has no SIGHUP
#endif

TEST (HeadlessUpdate, TheLastLinesTheStatusAndTheRecordSayHowTheRunEnded)
{
    const auto terminalClosedName = StopSignalWatch::nameOf (terminalClosed);
    TempFolder folder;
    const auto notSysex = folder.file ("notsysex.bin");
    const Bytes text { 'p', 'l', 'i', 'n', 'x' };
    ASSERT_TRUE (notSysex.replaceWithData (text.data(), text.size()));
    // Only the path is formed here. The cases that lose their record create this folder before the
    // start and delete it during the run; the others write to the temporary folder itself.
    const auto goneFolder = folder.folder.getChildFile ("gone");

    enum class Run
    {
        toTheEnd,
        stopAfterFiftyMessages, // SIGHUP, the terminal closed
        stopOnceCompleted, // SIGTERM after the last pause
        recordFolderRemoved, // the record cannot be written when the run ends
        stopAndRecordFolderRemoved // SIGHUP after fifty messages, and the record cannot be written
    };

    struct Case
    {
        const char* name;
        juce::String arguments;
        Run run;
        int status;
        juce::StringArray lastLines; // the report's last lines but the record's; "..." ends a line's start
        juce::String result; // the record's; "" when no record is written
        juce::String interruptedBy, signalAfterCompletion;
        bool imageInRecord;
        juce::String problem; // the record's one problem, "" for none
    };

    const juce::String missingNotUsed = "File missing.syx not found: A firmware file was specified, but it could not "
                                        "be found. The file cannot be used: nothing is sent.";
    // The file holds the text "plinx", whose first byte 'p' is 0x70. The image check stops there,
    // at byte 0.
    const juce::String notSysexRefused =
        "File " + notSysex.getFullPathName() + " cannot be sent: byte 0 is 0x70 where a message must begin with 0xF0";
    const juce::String noPort = "Please select an output device: --outputid 9 names no port; the ports are 1 "
                                "\"Virtual Out 1\", 2 \"Virtual Out 2\", 3 \"Virtual Out 3\"";
    const auto recordNotWritten = "Brellomat: error: the report could not be written to " +
                                  goneFolder.getChildFile ("record.json").getFullPathName() + ": ...";

    // Where `result` is empty no record may exist, and the loop goes on to the next case before it
    // reads the fields that describe a record. A signal appears either as interruptedBy, when it
    // cut an upload short, or as signalAfterCompletion, when there was nothing left to stop; the
    // second leaves the status at 0.
    const Case cases[] = {
        { "a port that is not there",
          "--outputid 9",
          Run::toTheEnd,
          1,
          { "Brellomat: error: " + noPort, "Brellomat: nothing sent" },
          "not-started",
          "",
          "",
          false,
          noPort },
        { "a file that cannot be used",
          "--outputid 1 --file missing.syx",
          Run::toTheEnd,
          1,
          { "Brellomat: error: " + missingNotUsed, "Brellomat: nothing sent" },
          "not-started",
          "",
          "",
          false,
          missingNotUsed },
        { "a file that is not an image",
          "--outputid 1 --file " + notSysex.getFullPathName().quoted(),
          Run::toTheEnd,
          1,
          { "Brellomat: error: " + notSysexRefused, "Brellomat: nothing sent" },
          "not-started",
          "",
          "",
          false,
          notSysexRefused },
        { "a record that cannot be written at the end",
          "--outputid 1",
          Run::recordFolderRemoved,
          1,
          { "Brellomat: Update completed: 297 of 297 messages, 47,218 bytes in ...", recordNotWritten },
          "",
          "",
          "",
          true,
          "" },
        { "SIGHUP with several pedals",
          "--outputid 1 --outputid 2",
          Run::stopAfterFiftyMessages,
          128 + terminalClosed,
          { "Brellomat: 2 pedals: 2 interrupted", "Brellomat: pedal  ...",
            "Brellomat: 1 \"Virtual Out 1\"  interrupted  ...", "Brellomat: 2 \"Virtual Out 2\"  interrupted  ..." },
          "interrupted",
          terminalClosedName,
          "",
          true,
          "" },
        // The status still says that the run was interrupted; the last line, that there is no record.
        { "SIGHUP with several pedals and a record that cannot be written",
          "--outputid 1 --outputid 2",
          Run::stopAndRecordFolderRemoved,
          128 + terminalClosed,
          { "Brellomat: 2 \"Virtual Out 2\"  interrupted  ...", recordNotWritten },
          "",
          "",
          "",
          true,
          "" },
        { "SIGTERM once the update has completed",
          "--outputid 1",
          Run::stopOnceCompleted,
          0,
          { "Brellomat: SIGTERM came after the update had completed: it stopped nothing",
            "Brellomat: Update completed: 297 of 297 messages, 47,218 bytes in ..." },
          "completed",
          "",
          "SIGTERM",
          true,
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto recordFolderGoes = c.run == Run::recordFolderRemoved || c.run == Run::stopAndRecordFolderRemoved;
        const auto recordFolder = recordFolderGoes ? goneFolder : folder.folder;
        // The folder has to exist when the run starts, so that the loss of the record happens at
        // its end and not as a refused start. For the shared temporary folder, which is already
        // there, this changes nothing.
        ASSERT_TRUE (recordFolder.createDirectory());
        const auto record = recordFolder.getChildFile ("record.json");
        // Most cases write to the same path, and a record left by an earlier one would otherwise
        // be read as this one's.
        record.deleteFile();

        HeadlessRig rig ("--autoupdate --report " + record.getFullPathName().quoted() + " " + c.arguments);
        int status = 0;

        if (c.run == Run::toTheEnd)
        {
            status = rig.runToTheEnd();
        }
        else
        {
            ASSERT_TRUE (rig.update.start());
            // Looks at ports 0 and 1, so it suits only the cases that update two pedals; with a
            // single pedal the second count would stay at 0 and the wait could not succeed.
            const auto fiftyEach = [&]
            { return rig.ports.service.sentTo (0).size() >= 50 && rig.ports.service.sentTo (1).size() >= 50; };
            const auto ended = [&] { return rig.quit.requests > 0; };
            const auto stopsMidway = c.run == Run::stopAfterFiftyMessages || c.run == Run::stopAndRecordFolderRemoved;
            // The two lambdas have different types, so both are turned into std::function to let
            // the conditional operator choose between them.
            ASSERT_TRUE (
                pumpMessagesUntil (stopsMidway ? std::function<bool()> (fiftyEach) : std::function<bool()> (ended)));

            // This has to come after the start and before finish, which is the point where the
            // missing folder makes the record impossible to write.
            if (recordFolderGoes)
            {
                ASSERT_TRUE (goneFolder.deleteRecursively());
            }

            // In the completed case the quit request has already come when SIGTERM is passed on,
            // but finish has not been called. That is the gap in which a signal can arrive and
            // stop nothing.
            if (c.run != Run::recordFolderRemoved)
                rig.update.interrupt (c.run == Run::stopOnceCompleted ? SIGTERM : terminalClosed);

            status = rig.update.finish();
        }

        EXPECT_EQ (status, c.status);

        const auto lines = withoutRecordLine (rig.report.lines());
        ASSERT_GE (lines.size(), c.lastLines.size()) << lines.joinIntoString ("\n");

        for (int i = 0; i < c.lastLines.size(); ++i)
        {
            const auto& expected = c.lastLines[i];
            const auto& line = lines[lines.size() - c.lastLines.size() + i];

            if (expected.endsWith ("..."))
                EXPECT_TRUE (line.startsWith (expected.dropLastCharacters (3))) << line;
            else
                EXPECT_EQ (line, expected);
        }

        if (c.result.isEmpty())
        {
            EXPECT_FALSE (record.exists());
            continue;
        }

        const auto json = juce::JSON::parse (record);
        ASSERT_TRUE (json.isObject()) << record.loadFileAsString();
        EXPECT_EQ (json["result"].toString(), c.result);
        EXPECT_EQ ((int) json["exitStatus"], c.status);
        EXPECT_EQ (json["interruptedBy"].toString(), c.interruptedBy);
        EXPECT_EQ (json["signalAfterCompletion"].toString(), c.signalAfterCompletion);
        EXPECT_EQ (json["image"].isObject(), c.imageInRecord) << record.loadFileAsString();

        if (c.imageInRecord)
        {
            EXPECT_EQ (json["image"]["source"].toString(), "built-in");
        }

        const auto* problems = json["problems"].getArray();
        ASSERT_NE (problems, nullptr);
        EXPECT_EQ (problems->size(), c.problem.isEmpty() ? 0 : 1);

        // The size check above is an EXPECT and lets the test go on, so the array is tested again
        // before its first element is read.
        if (!c.problem.isEmpty() && !problems->isEmpty())
        {
            EXPECT_EQ ((*problems)[0].toString(), c.problem);
        }
    }
}

TEST (HeadlessUpdate, EachMessageLeavesFromTheImagesOwnBytesNotFromACopy)
{
    // A copy of each message would need as much memory again as the largest message, which a
    // process held to a memory limit may not have.
    HeadlessRig rig ("--autoupdate --outputid 1");
    ASSERT_EQ (rig.runToTheEnd(), 0);

    OrbelundFirmwareClass image;
    const auto* expected = image.getCodePtr();
    const auto sent = rig.ports.service.sentTo (0);
    ASSERT_EQ (sent.size(), 297u);

    for (const auto& message : sent)
    {
        // Compares addresses, not contents. The messages lie back to back in the image, so the
        // expected address moves on by each message's size. The test's own image object serves as
        // the reference, which relies on every OrbelundFirmwareClass handing out the same bytes in
        // memory.
        ASSERT_EQ (message.source, expected);
        expected += message.bytes.size();
    }
}

TEST (HeadlessUpdate, TheStationLetsEachPedalsPortGoOnceItsUpdateHasEnded)
{
    // A station runs for many pedals; a port held open for each would run the process out of
    // ports (a USB card's raw MIDI device each) long before the day's end.
    HeadlessRig rig ("--autoupdate --watch --output-all \"Virtual Out 2\" --output-all \"Virtual Out 3\"");
    // Unplugged before the start, so the station begins with one of its two pedals present and has
    // to notice the other when it appears.
    rig.ports.service.unplugOutput (2); // "Virtual Out 3" comes later
    ASSERT_TRUE (rig.update.start());

    // The event text numbers ports from 1, unlike the calls around it: "close out 2" belongs to
    // index 1, and "close out 3" to index 2. Waiting for the close itself, with the station still
    // running, shows that the port is released before the run ends.
    const auto closed = [&] (int port)
    { return rig.ports.service.getEvents().contains ("close out " + juce::String (port)); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return closed (2); })) << rig.ports.service.getEvents().joinIntoString (",");
    EXPECT_TRUE (sameMessages (rig.ports.service.sentTo (1), builtInImage()));

    rig.ports.service.plugBackIn (2);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return closed (3); }))
        << rig.ports.service.getEvents().joinIntoString (",") << "\n"
        << rig.report.lines().joinIntoString ("\n");
    EXPECT_TRUE (sameMessages (rig.ports.service.sentTo (2), builtInImage()));

    rig.update.interrupt (SIGTERM);
    // A station is meant to be ended by a signal, so SIGTERM gives 0 here and not 128 plus 15, as
    // both pedals had completed.
    EXPECT_EQ (rig.update.finish(), 0);
    EXPECT_TRUE (rig.report.lines().contains ("Brellomat: 2 pedals: 2 completed"))
        << rig.report.lines().joinIntoString ("\n");
}

// A station that cannot start is an error like any other start that is refused: status 1,
// and the record, where one can be written, says the same.
TEST (HeadlessUpdate, AStationThatCannotStartEndsWith1)
{
    TempFolder folder;
    const auto record = folder.file ("record.json");
    const auto toRecord = " --report " + record.getFullPathName().quoted();

    // Each pair holds the arguments and a part of the error line they must lead to. Those that end
    // in toRecord must also leave a record, even with a misspelt option on the line; the last one
    // names a folder that does not exist, so there is no record to read.
    const std::pair<juce::String, juce::String> cases[] = {
        { "--watch" + toRecord, "--watch needs the pedals' port names: " },
        { "--watch --outputid 2" + toRecord, "--watch names its pedals by the names of their ports, not by --outputid" },
        { "--watch --output-all Virtual --wait 3" + toRecord, "--wait is not for --watch" },
        { "--watch --output-all Virtual" + toRecord + " --outptu x", "\"--outptu\" is not an option of Brellomat" },
        { "--watch --output-all Virtual" + toRecord + " --file missing.syx", "File missing.syx not found" },
        { "--watch --output-all Virtual --report " + folder.file ("missing/x.json").getFullPathName().quoted(),
          "cannot be written: its folder " + folder.file ("missing").getFullPathName() + " does not exist" },
    };

    for (const auto& [arguments, problem] : cases)
    {
        SCOPED_TRACE (arguments);
        record.deleteFile();
        HeadlessRig rig ("--autoupdate " + arguments);
        const auto status = rig.runToTheEnd();
        const auto lines = withoutRecordLine (rig.report.lines());

        EXPECT_EQ (status, 1) << lines.joinIntoString ("\n");
        // Exactly two lines are expected, the error and "nothing sent": a refused station must not
        // go on to report waiting for pedals.
        ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith ("Brellomat: error: ") && lines[0].contains (problem)) << lines[0];
        EXPECT_EQ (lines[1], "Brellomat: nothing sent");

        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE (rig.ports.service.sentTo (k).empty()) << "port " << k + 1;

        if (arguments.contains (toRecord))
        {
            const auto json = juce::JSON::parse (record);
            EXPECT_EQ ((int) json["exitStatus"], 1) << record.loadFileAsString();
            EXPECT_EQ (json["result"].toString(), "not-started");
        }
    }
}

// A station's record that could not be written for a while failed the run, though the last
// one was written: its status and the record's are the same.
TEST (HeadlessUpdate, AStationWhoseRecordWasLostForAWhileEndsWith1AndItsRecordSaysSo)
{
    TempFolder folder;
    const auto records = folder.folder.getChildFile ("records");
    ASSERT_TRUE (records.createDirectory());
    const auto record = records.getChildFile ("record.json");
    HeadlessRig rig ("--autoupdate --watch --output-all \"Virtual Out 2\" --report " + record.getFullPathName().quoted());

    ASSERT_TRUE (rig.update.start());
    ASSERT_TRUE (records.deleteRecursively()); // the record is written on the messages pumped below
    // The wait reads the report again and again while the station writes to it, which
    // ReportFile::lines allows. Only when the error line is there is the folder put back, so one
    // failed write is certain before the last write can succeed.
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return rig.report.lines().joinIntoString ("\n").contains ("error: the report could not be written"); }))
        << rig.report.lines().joinIntoString ("\n");
    ASSERT_TRUE (records.createDirectory());

    rig.update.interrupt (SIGTERM);
    const auto status = rig.update.finish();
    // The pedal took the whole image and the signal alone would have given 0, so this 1 comes from
    // the record that was lost for a while. The record written by finish has to carry the same
    // status and the result "failed".
    EXPECT_EQ (status, 1) << rig.report.lines().joinIntoString ("\n");
    EXPECT_TRUE (sameMessages (rig.ports.service.sentTo (1), builtInImage()));

    const auto json = juce::JSON::parse (record);
    EXPECT_EQ ((int) json["exitStatus"], status) << record.loadFileAsString();
    EXPECT_EQ (json["result"].toString(), "failed");
}
