/*
 * Runs the real binary against virtual MIDI ports, several pedals to a run, and compares four
 * accounts of it: the exit status, the lines on standard error, the JSON that --report writes, and
 * the bytes each port captured. The captures are the reference: the helpers count and hash what a
 * port got, and the report lines and the record must agree with that. The unplug file is the lever
 * for plugging and pulling ports while the app runs. Cases that act in the middle of an update
 * first wait for a number of captured messages, so the order is wait, act, wait for the exit, then
 * read lines and record. The station cases at the end share StationRun, which keeps one process
 * going over several updates.
 */
#include "support/AppRun.h"
#include "support/FirmwareFile.h"
#include "support/MessageChecks.h"
#include "support/Pauses.h"
#include "support/PseudoTerminal.h"
#include "support/ReportLines.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Several pedals in one unattended run of the real binary, without a window, on virtual
// ports; and the record of a run that --report writes, checked against the capture files.

namespace
{
// For runs without a window: an empty DISPLAY stands for none. A case that needs another variable
// as well writes out its own map with the same entry.
const std::map<std::string, std::string> noDisplay { { "DISPLAY", "" } };

// Line by line, so that cases can index the report from either end. The end is trimmed first
// because fromLines makes an empty last entry of a closing line break: "a\nb\n" must give two
// lines, as lines[lines.size() - 1] is read as the last thing said. Text with nothing in it gives
// an empty array, which the station cases use to wait for the first line.
juce::StringArray linesOf (const std::string& text)
{
    return juce::StringArray::fromLines (juce::String (text).trimEnd());
}

/** 2 "Virtual Out 2": how the lines and the table name the pedal on port k. */
juce::String pedal (int k)
{
    // The closing quote matters to the matching below: with it, the text for port 1 is not the
    // start of the text for port 10, 11 or 12, which the twelve-port case has side by side.
    return juce::String (k) + " \"Virtual Out " + juce::String (k) + "\"";
}

/** The lines that name the pedal, without "Brellomat: <pedal>: ". */
juce::StringArray linesOfPedal (const juce::StringArray& lines, int k)
{
    juce::StringArray own;

    // Only a line that begins with the pedal's name counts as its own. The opening line names
    // pedals too, but after "updating 3 pedals at once", so it is left out. The order of the
    // report is kept, so the first entry is the pedal's start and the last its outcome.
    for (const auto& line : lines)
        if (line.startsWith ("Brellomat: " + pedal (k) + ": "))
            own.add (line.fromFirstOccurrenceOf (pedal (k) + ": ", false, false));

    return own;
}

/** The table's row of the pedal, from its result on. */
juce::String tableRowOf (const juce::StringArray& lines, int k)
{
    // Two blanks after the name tell a table row from the pedal's other lines, which go on with a
    // colon. The padding before the result is trimmed, so callers compare from "completed",
    // "failed" or "interrupted" on. With no such row the result is empty and a caller's startsWith
    // fails.
    for (const auto& line : lines)
        if (line.startsWith ("Brellomat: " + pedal (k) + "  "))
            return line.fromFirstOccurrenceOf (pedal (k), false, false).trim();

    return {};
}

/** The digest coreutils' sha256sum gives for these bytes: made by other code than the app's. */
juce::String sha256sumOf (const Bytes& bytes)
{
    // The tool prints the digest, then blanks and the file name, so the text up to the first blank
    // is the digest. The path is quoted as it goes through a shell. The bytes must not be empty:
    // JUCE's replaceWithData makes no file for zero bytes.
    TempFolder folder;
    const auto file = folder.file ("bytes");
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    return juce::String (runCommand ("sha256sum " + file.getFullPathName().quoted().toStdString()))
        .upToFirstOccurrenceOf (" ", false, false);
}

/** The record the run wrote, parsed; a void var, failing the test, when there is none. */
juce::var readRecord (const juce::File& file)
{
    // A function that returns a value can't use gtest's ASSERT macros, so a bad record is reported
    // here and the void var handed on. Looking up a name in a void var gives another void var, and
    // getArray gives null, so the caller's checks fail one by one instead of crashing.
    const auto json = juce::JSON::parse (file);
    EXPECT_TRUE (json.isObject()) << file.getFullPathName() << ": " << file.loadFileAsString();
    return json;
}

/** What every record says of the run and of the image; the pedals are checked by the cases. */
void expectRecordOfTheRun (const juce::var& json, const Bytes& image, const juce::String& form, int exitStatus,
                           const juce::String& result)
{
    EXPECT_EQ (json["app"]["name"].toString(), "Brellomat");
    EXPECT_TRUE (json["app"]["version"].toString().isNotEmpty());
    // The expected name comes from the system's own command, not from anything the app printed.
    EXPECT_EQ (json["host"].toString(), juce::String (runCommand ("hostname")));
    EXPECT_EQ (json["form"].toString(), form);
    EXPECT_EQ ((int) json["exitStatus"], exitStatus);
    EXPECT_EQ (json["result"].toString(), result);

    // Started before it ended, both UTC in ISO 8601 to the millisecond: "2024-05-01T09:12:03.120Z".
    const auto started = json["started"].toString(), ended = json["ended"].toString();
    // The pattern is there for its length, 24 characters. A fixed width with the zone always "Z"
    // is also what lets the next check compare times as text: "…09:12:03.120Z" sorts before
    // "…09:12:04.000Z" just as it comes before it in time.
    EXPECT_TRUE (juce::String ("0000-00-00T00:00:00.000Z").length() == started.length() && started.endsWith ("Z"))
        << started;
    EXPECT_LE (started, ended);

    const auto& i = json["image"];
    // Size, count and digest are worked out again from the bytes the test chose, so the record is
    // held to the image and not to itself.
    EXPECT_EQ ((juce::int64) i["bytes"], (juce::int64) image.size());
    EXPECT_EQ ((juce::int64) i["messages"], (juce::int64) splitMessages (image).size());
    EXPECT_EQ (i["sha256"].toString(), sha256sumOf (image));
}

/** A pedal's entry agrees with what its port recorded: counts, bytes, and the hash of them. */
void expectPedalRecord (const juce::var& entry, const CaptureFolder& capture, int port, const Bytes& image,
                        const juce::String& result)
{
    // Several ports are checked with the same lines, so the trace says which one a failure belongs
    // to.
    SCOPED_TRACE ("the record of port " + std::to_string (port));
    // What the port captured is the measure for the sent counts; the image is the measure for the
    // totals. For a pedal pulled after 25 messages the entry must say 25 sent of 297, with
    // bytesSent the sum of those 25.
    const auto sent = capture.messagesOf (port);
    const auto bytes = joined (sent);

    EXPECT_EQ ((int) entry["id"], port);
    EXPECT_EQ (entry["port"].toString(), "Virtual Out " + juce::String (port));
    // A port plugged in after the start is a new device: "virtual-out-2-2".
    const auto identifier = entry["identifier"].toString();
    // The hyphen after the number keeps port 1 from accepting port 12's identifier:
    // "virtual-out-12" starts with "virtual-out-1" but not with "virtual-out-1-".
    EXPECT_TRUE (identifier == "virtual-out-" + juce::String (port) ||
                 identifier.startsWith ("virtual-out-" + juce::String (port) + "-"))
        << identifier;
    EXPECT_EQ ((juce::int64) entry["messagesSent"], (juce::int64) sent.size());
    EXPECT_EQ ((juce::int64) entry["messages"], (juce::int64) splitMessages (image).size());
    EXPECT_EQ ((juce::int64) entry["bytesSent"], (juce::int64) bytes.size());
    EXPECT_EQ ((juce::int64) entry["bytes"], (juce::int64) image.size());
    EXPECT_EQ (entry["result"].toString(), result);
    EXPECT_LE (entry["started"].toString(), entry["ended"].toString());

    // A completed entry must carry no reason at all, and every other result must carry one. The
    // digest is compared only when completed, since a part of the image can't have the whole one's
    // digest.
    if (result == "completed")
    {
        EXPECT_EQ (sha256sumOf (bytes), sha256sumOf (image));
        EXPECT_TRUE (entry["reason"].isVoid());
    }
    else
    {
        EXPECT_TRUE (entry["reason"].toString().isNotEmpty());
    }
}

/** The pedal's port got the first messages of the image, each whole, in order. */
void expectWholeMessagesFromTheStart (const CaptureFolder& capture, int port, const Bytes& image)
{
    // This checks a prefix only. How many messages there should be is left to the caller, which
    // compares the size of the capture where it matters.
    EXPECT_TRUE (wholeMessagesFromTheStart (capture.messagesOf (port), image)) << "port " << port;
}
} // namespace

// One pedal's failure must stay its own: the run ends with 1, but the other two pedals get the
// whole image. The same count and reason are then looked for in the pedal's closing line, in the
// table and in the record.
TEST (FactoryLine, ThreePedalsOneUnpluggedMidUpdateTheOthersComplete)
{
    TempFolder files;
    const auto unplugFile = files.file ("unplugged");
    const auto record = files.file ("record.json");
    AppRun run ({ "--autoupdate", "--output-all", "virtual", "--report", record.getFullPathName().toStdString() },
                { { "DISPLAY", "" }, { "BRELLOMAT_VIRTUAL_UNPLUG", unplugFile.getFullPathName().toStdString() } });

    // Twenty messages of 297 are enough to know that the update has begun and leave most of it to
    // go when the port is pulled.
    ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= 20; })) << run.app.state();
    ASSERT_TRUE (unplugFile.replaceWithText ("2\n"));

    ASSERT_EQ (run.app.waitForExit (patience), std::optional<int> (1)) << run.app.standardError();
    const auto image = builtInImage();

    // The other two, byte for byte, each paced on its own.
    for (const int port : { 1, 3 })
    {
        // Each port's pauses are measured on its own capture, so one pedal's messages can't hide a
        // missing pause in another's.
        const auto sent = run.capture.messagesOf (port);
        EXPECT_TRUE (sameMessages (sent, image)) << "port " << port;
        expectGapsAtLeastTheirLimits (sent, true);
    }

    const auto unplugged = run.capture.messagesOf (2);
    // If all 297 had arrived, the pull would have come too late and the rest of the case would
    // prove nothing, so this one stops the test.
    ASSERT_LT (unplugged.size(), 297u);
    expectWholeMessagesFromTheStart (run.capture, 2, image);
    expectGapsAtLeastTheirLimits (unplugged, true);

    // The table and the pedal's own line say which one failed, and why.
    const auto lines = linesOf (run.app.standardError());
    // Built from the capture's count because the exact message at which the pull is noticed
    // differs from run to run. If the port got 23, all three places must say 23.
    const auto why = "the MIDI port went away after " + juce::String ((int) unplugged.size()) + " of 297 messages";
    EXPECT_TRUE (lines.contains ("Brellomat: 3 pedals: 2 completed, 1 failed")) << run.app.standardError();
    EXPECT_TRUE (tableRowOf (lines, 1).startsWith ("completed  297/297   47,218/47,218  ")) << tableRowOf (lines, 1);
    EXPECT_TRUE (tableRowOf (lines, 3).startsWith ("completed  297/297   47,218/47,218  ")) << tableRowOf (lines, 3);
    EXPECT_TRUE (tableRowOf (lines, 2).startsWith ("failed     " + juce::String ((int) unplugged.size()) + "/297"))
        << tableRowOf (lines, 2);
    EXPECT_TRUE (tableRowOf (lines, 2).endsWith ("  " + why)) << tableRowOf (lines, 2);

    const auto own = linesOfPedal (lines, 2);
    ASSERT_FALSE (own.isEmpty());
    EXPECT_EQ (own[own.size() - 1], "error: Update failed: " + why);

    // The record says the same, and agrees with what each port got.
    const auto json = readRecord (record);
    expectRecordOfTheRun (json, image, "without a window", 1, "failed");
    EXPECT_EQ (json["image"]["source"].toString(), "built-in");
    EXPECT_EQ (json["image"]["pace"].toString(), "full speed");

    const auto* pedals = json["pedals"].getArray();
    // getArray gives null when the entry is missing or no array, so both this and the size are
    // made certain before any element is read.
    ASSERT_NE (pedals, nullptr);
    ASSERT_EQ (pedals->size(), 3);
    expectPedalRecord ((*pedals)[0], run.capture, 1, image, "completed");
    expectPedalRecord ((*pedals)[1], run.capture, 2, image, "failed");
    expectPedalRecord ((*pedals)[2], run.capture, 3, image, "completed");
    EXPECT_EQ ((*pedals)[1]["reason"].toString(), why);
}

// The text is looked for anywhere in a port's name, whatever its case, and each port that has it
// is updated. The report's shape depends on how many there are: an error and "nothing sent" for
// none, the single-pedal report for one, and an opening line, lines per pedal and a table for
// more.
TEST (FactoryLine, OutputAllNamesEveryPortThatHoldsTheText)
{
    struct Case
    {
        int ports; // virtual ports there are
        const char* text;
        std::vector<int> pedals; // the ports updated; none: nothing sent
    };

    // "out 1" among twelve ports shows that a match is not a whole name: "Virtual Out 10", 11 and
    // 12 hold it as well as "Virtual Out 1". "out 2" among three holds for one port alone.
    const Case cases[] = {
        { 3, "Plinx", {} },
        { 3, "VIRTUAL", { 1, 2, 3 } }, // case ignored
        { 12, "out 1", { 1, 10, 11, 12 } },
        { 3, "out 2", { 2 } }, // one pedal: reported as ever
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.text) + " among " + std::to_string (c.ports) + " ports");
        AppRun run ({ "--autoupdate", "--output-all", c.text },
                    { { "DISPLAY", "" }, { "BRELLOMAT_VIRTUAL_MIDI", std::to_string (c.ports) } });
        const auto status = run.app.waitForExit (patience);
        // Stops here if the app is still running, as the next line reads the status itself and an
        // empty optional has none.
        ASSERT_TRUE (status.has_value()) << "did not end";
        EXPECT_EQ (*status, c.pedals.empty() ? 1 : 0) << run.app.standardError();

        for (int port = 1; port <= c.ports; ++port)
        {
            const bool updated = std::find (c.pedals.begin(), c.pedals.end(), port) != c.pedals.end();
            // A port that is not chosen must have no capture file at all, which is stricter than
            // having received no messages.
            EXPECT_EQ (run.capture.hasFile (port), updated) << "port " << port;

            if (updated)
            {
                EXPECT_TRUE (sameMessages (run.capture.messagesOf (port), builtInImage())) << "port " << port;
            }
        }

        const auto lines = linesOf (run.app.standardError());

        if (c.pedals.empty())
        {
            ASSERT_EQ (lines.size(), 2) << run.app.standardError();
            EXPECT_TRUE (lines[0].startsWith ("Brellomat: error: Please select an output device: --output-all "
                                              "\"Plinx\": no port has it in its name; the ports are 1 "
                                              "\"Virtual Out 1\", 2 \"Virtual Out 2\", 3 \"Virtual Out 3\""))
                << lines[0];
            EXPECT_EQ (lines[1], "Brellomat: nothing sent");
        }
        else if (c.pedals.size() == 1)
        {
            expectLogReportOfTheBuiltInImage (lines, "Virtual Out " + juce::String (c.pedals.front()));
        }
        else
        {
            juce::StringArray named;

            for (const auto port : c.pedals)
                named.add (pedal (port));

            // The pedals are listed in port order, separated by commas, in the same form that
            // starts their own lines.
            EXPECT_EQ (lines[0], "Brellomat: updating " + juce::String ((int) c.pedals.size()) +
                                     " pedals at once with Plinx version 1.1.01 - R353: " +
                                     named.joinIntoString (", "));
            EXPECT_TRUE (lines.contains ("Brellomat: " + juce::String ((int) c.pedals.size()) + " pedals: " +
                                         juce::String ((int) c.pedals.size()) + " completed"))
                << run.app.standardError();

            // In a log every line names its pedal, a line at each further tenth, between the
            // opening line and the table.
            const auto tableAt = lines.indexOf ("Brellomat: " + juce::String ((int) c.pedals.size()) + " pedals: " +
                                                juce::String ((int) c.pedals.size()) + " completed");

            for (int i = 1; i < tableAt; ++i)
                EXPECT_TRUE (std::any_of (c.pedals.begin(), c.pedals.end(),
                                          [&] (int port) { return lines[i].startsWith ("Brellomat: " + pedal (port) + ": "); }))
                    << lines[i];

            for (const auto port : c.pedals)
            {
                const auto own = linesOfPedal (lines, port);
                // At least three: the start, one or more progress lines, and the end. Fewer would
                // leave the loop below nothing to check.
                ASSERT_GE (own.size(), 3) << "port " << port;
                EXPECT_TRUE (own[0].startsWith ("sending Plinx version 1.1.01 - R353: 297 messages")) << own[0];
                EXPECT_TRUE (own[own.size() - 1].startsWith ("Update completed: 297 of 297 messages")) << own.joinIntoString ("\n");
                int tenths = 0;

                // Progress lines lie between the first and the last. Each must reach a higher
                // tenth than the one before: 10, 21, 30 passes as 1, 2, 3, while 12 followed by 18
                // fails because both are in tenth 1. The first must be at least 10, since tenths
                // starts at 0, and 100 is left to the closing line.
                for (int i = 1; i < own.size() - 1; ++i)
                {
                    const auto percent = own[i].trim().getIntValue();
                    EXPECT_GT (percent / 10, tenths) << own[i];
                    EXPECT_LT (percent, 100) << own[i];
                    tenths = percent / 10;
                }

                EXPECT_TRUE (tableRowOf (lines, port).startsWith ("completed  297/297   47,218/47,218  "))
                    << tableRowOf (lines, port);
            }
        }
    }
}

// Several ways of naming one port, by part of its name, in other case or by the same id, must come
// down to one update and one notice.
TEST (FactoryLine, APortNamedTwiceIsOnePedalSaidOnce)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<int> pedals;
    };

    const Case cases[] = {
        { { "--output", "Virtual Out 2", "--output", "out 2", "--output", "Virtual Out 3", "--output", "OUT 2" },
          { 2, 3 } },
        { { "--outputid", "2", "--outputid", "2" }, { 2 } },
    };

    for (const auto& c : cases)
    {
        // Options stand at the even places and their values at the odd ones, so 1 and 3 are the
        // first two names given.
        SCOPED_TRACE (c.arguments[1] + " " + c.arguments[3]);
        auto arguments = c.arguments;
        arguments.insert (arguments.begin(), "--autoupdate");
        AppRun run (arguments, noDisplay);

        ASSERT_EQ (run.app.waitForExit (patience), std::optional<int> (0)) << run.app.standardError();

        for (int port = 1; port <= 3; ++port)
        {
            const bool updated = std::find (c.pedals.begin(), c.pedals.end(), port) != c.pedals.end();
            // A port that was not named is compared with an empty image, so anything it got fails
            // the case.
            EXPECT_TRUE (sameMessages (run.capture.messagesOf (port), updated ? builtInImage() : Bytes())) << "port " << port;
        }

        const auto lines = linesOf (run.app.standardError());
        const juce::String once = "Brellomat: port 2 \"Virtual Out 2\" is named more than once: it is one pedal, "
                                  "updated once";
        EXPECT_EQ (lines[0], once);
        EXPECT_EQ (lines.indexOf (once, false, 1), -1) << "said once";

        if (c.pedals.size() == 1)
        {
            auto report = lines;
            report.remove (0); // the line above: then the report of one pedal, as ever
            expectLogReportOfTheBuiltInImage (report, "Virtual Out 2");
        }
        else
        {
            EXPECT_TRUE (lines.contains ("Brellomat: 2 pedals: 2 completed")) << run.app.standardError();
        }
    }
}

// The signal must reach all three pedals at once, each stopping after a whole message and each
// reporting its own count. The first case stops a run of many short messages, the second falls
// into one long pause.
TEST (FactoryLine, StopSignalStopsEveryPedalAfterItsMessageInProgress)
{
    // A 40,000-byte message is followed by a pause of over 13 s; a signal ends it at once.
    const auto largeImage = sysexImage ({ 9, 40000, 9 });
    // Made before the cases and kept for the whole test, as its path is on the second case's
    // command line.
    FirmwareFile large (largeImage);

    struct Case
    {
        int signalNumber;
        const char* name;
        std::vector<std::string> file; // --file and its path, or nothing
        Bytes image;
        // With the large image, 2 means that the 9-byte and the 40,000-byte message are both out,
        // so the signal falls into the long pause before the third.
        size_t sentBefore; // messages out on every port when the signal comes
    };

    const Case cases[] = {
        { SIGINT, "SIGINT", {}, builtInImage(), 20 },
        { SIGTERM, "SIGTERM", { "--file", large.path() }, largeImage, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder files;
        const auto record = files.file ("record.json");
        std::vector<std::string> arguments { "--autoupdate", "--output-all", "virtual", "--report",
                                             record.getFullPathName().toStdString() };
        arguments.insert (arguments.end(), c.file.begin(), c.file.end());
        AppRun run (arguments, noDisplay);

        // Every port has to reach the count, not just the first, since the pedals run on their own
        // and one may lag behind.
        ASSERT_TRUE (waitUntil (
            [&]
            {
                for (int port = 1; port <= 3; ++port)
                    if (run.capture.messagesOf (port).size() < c.sentBefore)
                        return false;

                return true;
            }))
            << run.app.state();
        run.app.signal (c.signalNumber);

        // The shell's convention for an end by signal: 130 for SIGINT, which is 2, and 143 for
        // SIGTERM, which is 15.
        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (128 + c.signalNumber)) << run.app.standardError();

        const auto lines = linesOf (run.app.standardError());
        const auto json = readRecord (record);
        expectRecordOfTheRun (json, c.image, "without a window", 128 + c.signalNumber, "interrupted");
        EXPECT_EQ (json["interruptedBy"].toString(), c.name);
        const auto* pedals = json["pedals"].getArray();
        ASSERT_NE (pedals, nullptr);
        ASSERT_EQ (pedals->size(), 3);
        const auto count = (int) splitMessages (c.image).size();

        for (int port = 1; port <= 3; ++port)
        {
            SCOPED_TRACE ("port " + std::to_string (port));
            const auto sent = run.capture.messagesOf (port);
            ASSERT_LT (sent.size(), (size_t) count) << "the upload was not stopped";
            expectWholeMessagesFromTheStart (run.capture, port, c.image);

            // Taken from this port's capture, because the pedals need not have stopped at the same
            // message.
            const auto howFar = juce::String ((int) sent.size()) + " of " + juce::String (count) + " messages";
            const auto own = linesOfPedal (lines, port);
            ASSERT_FALSE (own.isEmpty()) << run.app.standardError();
            EXPECT_EQ (own[own.size() - 1],
                       "interrupted by " + juce::String (c.name) + " after " + howFar + ", each sent whole; nothing more was sent");
            EXPECT_TRUE (tableRowOf (lines, port).startsWith ("interrupted")) << tableRowOf (lines, port);

            expectPedalRecord ((*pedals)[port - 1], run.capture, port, c.image, "interrupted");
            // The record's reason is the closing line's text without its last clause, "; nothing
            // more was sent", so the two are compared separately.
            EXPECT_EQ ((*pedals)[port - 1]["reason"].toString(),
                       "interrupted by " + juce::String (c.name) + " after " + howFar + ", each sent whole");
        }
    }
}

// Covers what the built-in image can't: a file as source with its path and name, the slower pace,
// a record path with blanks in it, and pedals kept in the order given.
TEST (FactoryLine, TheRecordOfAFileSentToTwoPedals)
{
    const auto image = sysexImage ({ 9, 40, 100, 300, 9 });
    FirmwareFile file (image);
    TempFolder files;
    const auto record = files.file ("a folder with blanks/record of the run.json");
    ASSERT_TRUE (record.getParentDirectory().createDirectory());

    // An older record in its place is replaced whole.
    ASSERT_TRUE (record.replaceWithText ("an older record"));

    // Port 3 is named before port 1 on purpose, so that an order by number would show in the
    // record. --file comes last because its path takes the rest of the line.
    AppRun run ({ "--autoupdate", "--outputid", "3", "--outputid", "1", "--report",
                  record.getFullPathName().toStdString(), "--file", file.path() },
                noDisplay);
    ASSERT_EQ (run.app.waitForExit (patience), std::optional<int> (0)) << run.app.standardError();

    for (const int port : { 1, 3 })
    {
        const auto sent = run.capture.messagesOf (port);
        EXPECT_TRUE (sameMessages (sent, image)) << "port " << port;
        // False here and true for the built-in image: the limits follow the pace, which the record
        // below gives as "normal" and the built-in image's as "full speed".
        expectGapsAtLeastTheirLimits (sent, false);
    }

    EXPECT_FALSE (run.capture.hasFile (2));
    EXPECT_EQ (record.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "nothing is left beside the record";

    const auto json = readRecord (record);
    expectRecordOfTheRun (json, image, "without a window", 0, "completed");
    EXPECT_EQ (json["image"]["source"].toString(), "file");
    EXPECT_EQ (json["image"]["file"].toString(), file.file.getFullPathName());
    EXPECT_EQ (json["image"]["name"].toString(), "plinx");
    EXPECT_EQ (json["image"]["pace"].toString(), "normal");
    EXPECT_TRUE (json["problems"].getArray() != nullptr && json["problems"].getArray()->isEmpty());

    // In the order the command line named them.
    const auto* pedals = json["pedals"].getArray();
    ASSERT_NE (pedals, nullptr);
    ASSERT_EQ (pedals->size(), 2);
    expectPedalRecord ((*pedals)[0], run.capture, 3, image, "completed");
    expectPedalRecord ((*pedals)[1], run.capture, 1, image, "completed");

    const auto lines = linesOf (run.app.standardError());
    EXPECT_EQ (lines[lines.size() - 1], "Brellomat: report written to " + record.getFullPathName());
}

// A record that could not be written at the end must be refused at the start, before any pedal is
// touched. Each path is tried twice, without a window and in it, and must give the same
// explanation both times.
TEST (FactoryLine, AReportThatCannotBeWrittenStopsTheStart)
{
    TempFolder files;
    const auto readOnly = files.file ("read-only");
    ASSERT_TRUE (readOnly.createDirectory());
    // Read and enter for everyone, write for no one, so making a file inside fails for an account
    // held to permissions.
    ASSERT_EQ (chmod (readOnly.getFullPathName().toRawUTF8(), 0555), 0);
    const auto missing = files.file ("missing");

    // The image the run would send, and a link to it: the record would take its place.
    const FirmwareFile image (builtInImage());
    const auto imageLink = files.file ("image-link.syx");
    // The link has another path than the image but leads to the same file, so comparing the two
    // paths as text would not catch it.
    ASSERT_EQ (symlink (image.path().c_str(), imageLink.getFullPathName().toRawUTF8()), 0);

    struct Case
    {
        juce::File file;
        juce::String why;
        std::vector<std::string> firmwareFile; // --file and its name, or nothing
    };

    std::vector<Case> cases = {
        { missing.getChildFile ("record.json"), "its folder " + missing.getFullPathName() + " does not exist", {} },
        { files.folder, "it is a folder", {} },
        { readOnly.getChildFile ("record.json"), "no file can be made in its folder (", {} },
        { image.file, "it is the firmware file that --file sends", { "--file", image.path() } },
        { imageLink, "it is the firmware file that --file sends", { "--file", image.path() } },
    };

    // Another account's record in a sticky folder that is not ours, as in /tmp: the rename at
    // the end would fail for the binary held to file permissions.
    if (geteuid() == 0)
    {
        // Built only as root, since giving files to other accounts needs it. Mode 01777 lets
        // anyone make files, which leaves the sticky bit as the only obstacle. Folder and file get
        // two different foreign owners because either owner would be allowed to replace the file.
        const auto sticky = files.file ("sticky");
        ASSERT_TRUE (sticky.createDirectory());
        ASSERT_EQ (chmod (sticky.getFullPathName().toRawUTF8(), 01777), 0);
        ASSERT_EQ (chown (sticky.getFullPathName().toRawUTF8(), 65533, 65533), 0);
        const auto theirs = sticky.getChildFile ("record.json");
        ASSERT_TRUE (theirs.replaceWithText ("their record"));
        ASSERT_EQ (chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        cases.push_back ({ theirs,
                           "the file there belongs to another account (uid 65534) and its folder lets only the file's "
                           "owner replace it (sticky)",
                           {} });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        const auto problem = "--report " + c.file.getFullPathName().quoted() + " cannot be written: " + c.why;
        // Puts --file behind the other arguments, where it has to be, and adds nothing for the
        // cases without one.
        const auto withFirmwareFile = [&] (std::vector<std::string> arguments)
        {
            arguments.insert (arguments.end(), c.firmwareFile.begin(), c.firmwareFile.end());
            return arguments;
        };

        // Without a window: the error, nothing sent. Run as root, the binary would write in
        // the read-only folder all the same.
        {
            AppRun run (withFirmwareFile ({ "--autoupdate", "--output-all", "virtual", "--report",
                                            c.file.getFullPathName().toStdString() }),
                        noDisplay, {}, launcherHeldToFilePermissions());
            EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));
            const auto lines = linesOf (run.app.standardError());
            ASSERT_EQ (lines.size(), 2) << run.app.standardError();
            // Only the start is compared, as a reason may go on after the text given here: the
            // read-only case ends at an open bracket.
            EXPECT_TRUE (lines[0].startsWith ("Brellomat: error: " + problem)) << lines[0];
            EXPECT_EQ (lines[1], "Brellomat: nothing sent");

            for (int port = 1; port <= 3; ++port)
                EXPECT_FALSE (run.capture.hasFile (port)) << "port " << port;
        }

        // In the window: the alert, nothing started; closed, the app ends with 1.
        {
            ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";
            AppRun run (withFirmwareFile ({ "--autoupdate", "--outputid", "2", "--report",
                                            c.file.getFullPathName().toStdString() }),
                        {}, {}, launcherHeldToFilePermissions());
            const auto window = run.window();
            ASSERT_FALSE (window.empty());
            // The alert is read from standard error as fields separated by tabs, so the case need
            // not find its window on the display.
            EXPECT_TRUE (waitUntil (
                [&] { return run.app.standardError().find ("alert\tWarningIcon\t\t" + problem.toStdString()) != std::string::npos; }))
                << run.app.standardError();

            pressCloseButton (window);
            EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));

            for (int port = 1; port <= 3; ++port)
                EXPECT_FALSE (run.capture.hasFile (port)) << "port " << port;
        }
    }

    // Two of the cases aimed the record at the image, directly and by a link. Their refusals are
    // worth something only if the image's bytes are unchanged after all the runs.
    juce::MemoryBlock imageAfter;
    ASSERT_TRUE (image.file.loadFileAsData (imageAfter));
    EXPECT_EQ (Bytes (imageAfter.begin(), imageAfter.end()), builtInImage()) << "the image is as it was";
}

// --report /dev/stdout hands the record to the next tool of a pipeline; the pipe stays a pipe.
TEST (FactoryLine, ARecordOnStandardOutputGoesDownThePipe)
{
    int pipeEnds[2];
    // Close-on-exec keeps the app from inheriting the pipe's two ends as extra descriptors; it
    // should hold the pipe only as its standard output.
    ASSERT_EQ (pipe2 (pipeEnds, O_CLOEXEC), 0);
    ProcessSetup setup;
    setup.standardOutput = pipeEnds[1];

    AppRun run ({ "--autoupdate", "--outputid", "2", "--report", "/dev/stdout" }, noDisplay, {}, {}, setup);
    // The test's own copy of the writing end has to go, or the reading loop below would never see
    // the end of the data.
    close (pipeEnds[1]);
    // The pipe is read only after the exit, which works while the record fits into the pipe's
    // buffer. A record larger than that would leave the app blocked in its write.
    const auto status = run.app.waitForExit (patience);

    std::string piped;
    char buffer[4096];

    for (ssize_t n; (n = read (pipeEnds[0], buffer, sizeof (buffer))) > 0;)
        piped.append (buffer, (size_t) n);

    close (pipeEnds[0]);
    ASSERT_EQ (status, std::optional<int> (0)) << run.app.standardError();

    // The whole of standard output is parsed as one JSON text, so a report line that strayed there
    // would break it.
    const auto json = juce::JSON::parse (juce::String (piped));
    ASSERT_TRUE (json.isObject()) << piped;
    expectRecordOfTheRun (json, builtInImage(), "without a window", 0, "completed");
    const auto* pedals = json["pedals"].getArray();
    ASSERT_NE (pedals, nullptr);
    ASSERT_EQ (pedals->size(), 1);
    expectPedalRecord ((*pedals)[0], run.capture, 2, builtInImage(), "completed");

    const auto lines = linesOf (run.app.standardError());
    EXPECT_EQ (lines[lines.size() - 1], "Brellomat: report written to /dev/stdout");
}

// With standard output closed (>&-) a record to it would reach nobody: the start is refused,
// as for any path the record cannot be written to, and nothing is sent.
TEST (FactoryLine, ARecordToAClosedStandardOutputStopsTheStart)
{
    // Descriptor 1 is standard output.
    ProcessSetup withoutOutput;
    withoutOutput.closed = { 1 };

    // Three paths to the same descriptor: each must be recognised, and named in the error as it
    // was typed.
    for (const auto* path : { "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1" })
    {
        SCOPED_TRACE (path);
        AppRun run ({ "--autoupdate", "--outputid", "2", "--report", path }, noDisplay, {}, {}, withoutOutput);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));
        EXPECT_EQ (run.app.standardError(), "Brellomat: error: --report \"" + std::string (path) +
                                                "\" cannot be written: it is standard output, which is closed (>&-): "
                                                "nothing would read it\nBrellomat: nothing sent\n");

        for (int port = 1; port <= 3; ++port)
            EXPECT_FALSE (run.capture.hasFile (port)) << "port " << port;
    }
}

TEST (FactoryLine, TheWindowKeepsARecordOfItsUpdate)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";
    TempFolder files;
    const auto record = files.file ("record.json");
    const auto image = builtInImage();

    // Completed by itself; and closed in the middle, by the close button or a signal.
    struct Case
    {
        const char* what;
        int signalNumber; // -1: left to complete; 0: the close button
        int status;
        const char* result;
        juce::String reason; // the start of it
    };

    // In the window a SIGTERM gives status 1, the same as the close button, and not 143 as without
    // a window. Only the reason and interruptedBy tell the two apart.
    const Case cases[] = {
        { "completed", -1, 0, "completed", {} },
        { "closed", 0, 1, "interrupted", "stopped as the window was closed after " },
        { "SIGTERM", SIGTERM, 1, "interrupted", "interrupted by SIGTERM after " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All three runs write to the same record file, so from the second on an older record is
        // there to be replaced.
        AppRun run ({ "--autoupdate", "--outputid", "2", "--report", record.getFullPathName().toStdString() });
        const auto window = run.window();
        ASSERT_FALSE (window.empty());

        if (c.signalNumber >= 0)
        {
            ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= 20; }));

            if (c.signalNumber == 0)
                pressCloseButton (window);
            else
                run.app.signal (c.signalNumber);
        }

        ASSERT_EQ (run.app.waitForExit (patience), std::optional<int> (c.status)) << run.app.standardError();

        const auto json = readRecord (record);
        expectRecordOfTheRun (json, image, "window", c.status, c.result);
        const auto* pedals = json["pedals"].getArray();
        ASSERT_NE (pedals, nullptr);
        ASSERT_EQ (pedals->size(), 1);
        expectPedalRecord ((*pedals)[0], run.capture, 2, image, c.result);
        expectWholeMessagesFromTheStart (run.capture, 2, image);
        // For the completed case c.reason is empty and any text starts with it; that there is no
        // reason at all was checked in expectPedalRecord.
        EXPECT_TRUE ((*pedals)[0]["reason"].toString().startsWith (c.reason)) << (*pedals)[0]["reason"].toString();
        EXPECT_EQ (json["interruptedBy"].toString(), c.signalNumber > 0 ? "SIGTERM" : "");
    }
}

// Reads the raw characters the app sent to an 80-column terminal and takes them apart into the
// opening line, the block that is redrawn, and the table.
TEST (FactoryLine, OnATerminalEachPedalHasALineDrawnAgainInPlace)
{
    PseudoTerminal terminal (80);
    AppRun run ({ "--autoupdate", "--output-all", "virtual" }, noDisplay, terminal.path());

    ASSERT_EQ (run.app.waitForExit (patience), std::optional<int> (0));
    // The exit does not mean that the terminal's text has all been read, so the case waits for the
    // heading of the table.
    ASSERT_TRUE (waitUntil ([&] { return juce::String (terminal.received()).contains ("3 pedals: 3 completed"); }))
        << terminal.received();

    for (int port = 1; port <= 3; ++port)
        EXPECT_TRUE (sameMessages (run.capture.messagesOf (port), builtInImage())) << "port " << port;

    // The opening line; the block, drawn again and again; the table.
    const auto text = juce::String (terminal.received()).replace ("\r\n", "\n");
    const auto opening = text.upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (opening.startsWith ("Brellomat: updating 3 pedals at once with Plinx version 1.1.01 - R353: "))
        << opening;

    const auto block = text.fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("Brellomat: 3 pedals", false, false);
    // The sequence moves the cursor up two lines: from the third pedal's line, where a drawing
    // ends, back to the first.
    ASSERT_TRUE (block.contains ("\x1b[2A")) << "never drawn again in place";

    // Every state of every line ends before the last column, so that none wraps.
    juce::StringArray states;

    // With the cursor moves taken out, the escape characters left over separate the drawn lines.
    // The empty last argument means that no quotes are honoured, so those around the port names
    // don't hold text together. What is left of an erase, "[K", and line breaks are then trimmed
    // from the front; a pedal's line starts with a digit and loses nothing.
    for (const auto& drawing : juce::StringArray::fromTokens (block.replace ("\x1b[2A", ""), "\x1b", ""))
    {
        const auto line = drawing.trimCharactersAtStart ("[K\n\r");

        if (line.isNotEmpty())
            states.add (line);
    }

    ASSERT_GE (states.size(), 9) << "three lines drawn three times at least";

    for (const auto& state : states)
        EXPECT_LT (state.length(), 80) << state;

    // The last drawing: each pedal's line says it completed.
    for (int port = 1; port <= 3; ++port)
    {
        // The last three states are the last drawing, one for each port. With nine states, ports
        // 1, 2 and 3 are at 6, 7 and 8.
        const auto last = states[states.size() - 4 + port];
        EXPECT_TRUE (last.startsWith (pedal (port) + "  completed: 297/297 messages in ")) << last;
    }

    const auto table = text.fromFirstOccurrenceOf ("Brellomat: 3 pedals", true, false);
    EXPECT_TRUE (table.contains ("\nBrellomat: 1 \"Virtual Out 1\"  completed  297/297")) << table;
}

namespace
{
/** A station (--watch) on ports 2 and 3, which the unplug file holds out until the test plugs
    them in; port 1 is there all along and is no pedal of the station's. */
struct StationRun
{
    // Members are set up in the order they are declared: the folder, the paths, the unplug file's
    // text, and the app last. The file must hold "2 3" before the app starts, or ports 2 and 3
    // would be there from the beginning. A constructor can't use ASSERT, so each case checks
    // written itself.
    StationRun()
        : written (unplugFile.replaceWithText ("2 3\n")),
          run ({ "--autoupdate", "--watch", "--output-all", "Out 2", "--output-all", "Out 3", "--report",
                 record.getFullPathName().toStdString() },
               { { "BRELLOMAT_VIRTUAL_UNPLUG", unplugFile.getFullPathName().toStdString() } })
    {
    }

    /** The ports out of the station's reach now, "" for none. */
    bool unplugged (const juce::String& ports) const { return unplugFile.replaceWithText (ports + "\n"); }

    // Read anew at each call, so that a waitUntil around it sees lines as they arrive.
    juce::StringArray lines() const { return linesOf (run.app.standardError()); }

    bool hasLine (const juce::String& line) const { return lines().contains (line); }

    const TempFolder files;
    const juce::File unplugFile = files.file ("unplugged");
    const juce::File record = files.file ("station.json");
    const bool written;
    AppRun run;
};

/** The messages of the port's update number k (0 first) of the built-in image, 297 each. */
std::vector<CaptureFolder::Message> updateOf (const CaptureFolder& capture, int port, size_t k)
{
    const auto all = capture.messagesOf (port);
    // Both ends are held to what has arrived. With 300 messages captured, update 1 is the 3
    // messages from 297 on, and update 2 is empty rather than out of range.
    const auto from = std::min (all.size(), 297 * k), to = std::min (all.size(), 297 * (k + 1));
    return { all.begin() + (long) from, all.begin() + (long) to };
}
} // namespace

/** The pedal's lines that say its update ended ("Update completed: …", "error: …", …). */
juce::StringArray closingLinesOf (const juce::StringArray& lines, int k)
{
    // One entry for each update that has ended, whatever its outcome, so the size tells how many
    // times the pedal was served. "unplugged" and progress lines are not counted.
    juce::StringArray closing;

    for (const auto& line : linesOfPedal (lines, k))
        if (line.startsWith ("Update completed") || line.startsWith ("error") || line.startsWith ("interrupted"))
            closing.add (line);

    return closing;
}

TEST (FactoryLine, TheStationUpdatesEachPedalAsItComesUntilAStopSignal)
{
    // Two pedals plugged in one after the other, and the first pulled and plugged in again:
    // three updates, each of the whole image, each written to the record as it ends. SIGTERM
    // with no update under way ends the station with status 0 and the table.
    StationRun station;
    ASSERT_TRUE (station.written);
    auto& run = station.run;
    const auto image = builtInImage();
    ASSERT_TRUE (waitUntil ([&] { return !station.lines().isEmpty(); })) << run.app.standardError();
    EXPECT_EQ (station.lines()[0],
               "Brellomat: station: each pedal whose port's name contains \"Out 2\" or \"Out 3\" is updated with "
               "Plinx version 1.1.01 - R353 as it comes, once each time it is plugged in; a stop signal (Ctrl+C) "
               "ends the station");

    const auto updated = [&] (int port, int times)
    {
        // Waits for exactly this many endings and then looks at the newest. The index is valid
        // only because a wait that times out stops the expression there.
        return waitUntil ([&] { return closingLinesOf (station.lines(), port).size() == times; })
               && closingLinesOf (station.lines(), port)[times - 1].startsWith ("Update completed");
    };

    // The text lists the ports that are out, so "3" plugs in port 2 alone.
    ASSERT_TRUE (station.unplugged ("3"));
    ASSERT_TRUE (updated (2, 1)) << run.app.standardError();

    // The record so far: the pedal done, the station still running. It is written just after
    // the closing line, in the same look at the pedals.
    const auto recordHolds = [&] (int pedals)
    { return waitUntil ([&] { return juce::JSON::parse (station.record)["pedals"].size() == pedals; }); };
    // While the record is missing or can't be parsed its pedals count as 0, so the wait simply
    // goes on.
    ASSERT_TRUE (recordHolds (1));
    auto json = readRecord (station.record);
    EXPECT_EQ (json["form"].toString(), "station");
    EXPECT_EQ (json["result"].toString(), "running");
    // A status and an end time exist only once the station has ended; until then the record must
    // leave them out.
    EXPECT_TRUE (json["exitStatus"].isVoid());
    EXPECT_TRUE (json["ended"].isVoid());
    ASSERT_EQ (json["pedals"].size(), 1);
    expectPedalRecord (json["pedals"][0], run.capture, 2, image, "completed");

    ASSERT_TRUE (station.unplugged (""));
    ASSERT_TRUE (updated (3, 1)) << run.app.standardError();
    EXPECT_TRUE (recordHolds (2));

    // Pulled and plugged in again: a new plug-in, updated again.
    ASSERT_TRUE (station.unplugged ("2"));
    // The port goes back in only after the station has said that it saw it go. Plugged in sooner,
    // the gap could pass unnoticed and no second update would start.
    ASSERT_TRUE (waitUntil ([&] { return station.hasLine ("Brellomat: " + pedal (2) + ": unplugged"); }))
        << run.app.standardError();
    ASSERT_TRUE (station.unplugged (""));
    ASSERT_TRUE (updated (2, 2)) << run.app.standardError();

    run.app.signal (SIGTERM);
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (0)) << run.app.standardError();

    // The capture runs on over both plug-ins, so port 2 holds 594 messages, which updateOf divides
    // into two whole images.
    EXPECT_EQ (run.capture.messagesOf (2).size(), 2 * 297u);
    EXPECT_TRUE (sameMessages (updateOf (run.capture, 2, 0), image));
    EXPECT_TRUE (sameMessages (updateOf (run.capture, 2, 1), image));
    EXPECT_TRUE (sameMessages (run.capture.messagesOf (3), image));
    EXPECT_FALSE (run.capture.hasFile (1));

    const auto lines = station.lines();
    EXPECT_TRUE (lines.contains ("Brellomat: SIGTERM ended the station")) << run.app.standardError();
    EXPECT_TRUE (tableRowOf (lines, 3).startsWith ("completed")) << run.app.standardError();

    json = readRecord (station.record);
    EXPECT_EQ (json["result"].toString(), "completed");
    EXPECT_EQ ((int) json["exitStatus"], 0);
    // The signal came with no update under way, so it is recorded under a name of its own and
    // interruptedBy stays empty.
    EXPECT_EQ (json["signalAfterCompletion"].toString(), "SIGTERM");
    EXPECT_TRUE (json["interruptedBy"].isVoid());
    ASSERT_EQ (json["pedals"].size(), 3);
    // One entry for each update in the order they ended, so port 2 appears twice. Neither port was
    // there at the start, and the suffix grows with each plug-in: port 2 is "-2" the first time
    // and "-3" the second.
    const juce::StringArray identifiers { "virtual-out-2-2", "virtual-out-3-2", "virtual-out-2-3" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (json["pedals"][i]["identifier"].toString(), identifiers[i]);
        EXPECT_EQ (json["pedals"][i]["result"].toString(), "completed");
        EXPECT_EQ ((int) json["pedals"][i]["messagesSent"], 297);
    }
}

TEST (FactoryLine, TheStationGoesOnAfterAPulledPedalAndAStopSignalEndsTheUpdateUnderWay)
{
    // Two pedals plugged in at once are updated at once; the one pulled mid-update fails alone,
    // and SIGINT during the other's update ends it after its message in progress: status 130,
    // the table and the record say both.
    StationRun station;
    ASSERT_TRUE (station.written);
    auto& run = station.run;
    const auto image = builtInImage();
    ASSERT_TRUE (waitUntil ([&] { return !station.lines().isEmpty(); })) << run.app.standardError();

    ASSERT_TRUE (station.unplugged (""));
    ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= 20; }));
    ASSERT_TRUE (station.unplugged ("2"));
    // The failure has to be reported before the signal is sent; otherwise port 2 might be recorded
    // as interrupted instead of failed.
    ASSERT_TRUE (waitUntil ([&] { return closingLinesOf (station.lines(), 2).size() == 1; }))
        << run.app.standardError();
    EXPECT_TRUE (closingLinesOf (station.lines(), 2)[0].startsWith ("error")) << run.app.standardError();

    // Port 3's update had at least 270 pauses of 15 ms to go when port 2 was pulled.
    run.app.signal (SIGINT);
    // 130, since the signal ended an update. The failed pedal alone would not have stopped the
    // station.
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (128 + SIGINT)) << run.app.standardError();

    expectWholeMessagesFromTheStart (run.capture, 2, image);
    expectWholeMessagesFromTheStart (run.capture, 3, image);
    EXPECT_LT (run.capture.messagesOf (3).size(), 297u);

    const auto lines = station.lines();
    EXPECT_TRUE (lines.contains ("Brellomat: SIGINT ended the station, and the updates under way after their message "
                                 "in progress"))
        << run.app.standardError();
    EXPECT_TRUE (tableRowOf (lines, 2).startsWith ("failed")) << run.app.standardError();
    EXPECT_TRUE (tableRowOf (lines, 3).startsWith ("interrupted")) << run.app.standardError();

    const auto json = readRecord (station.record);
    EXPECT_EQ (json["result"].toString(), "interrupted");
    EXPECT_EQ ((int) json["exitStatus"], 128 + SIGINT);
    EXPECT_EQ (json["interruptedBy"].toString(), "SIGINT");
    // Port 2 comes first, as its update ended first.
    ASSERT_EQ (json["pedals"].size(), 2);
    expectPedalRecord (json["pedals"][0], run.capture, 2, image, "failed");
    expectPedalRecord (json["pedals"][1], run.capture, 3, image, "interrupted");
}

// SIGHUP is a stop signal for the station too, and ending without having served anyone is no
// error.
TEST (FactoryLine, TheStationWithNoPedalEndsWith0)
{
    StationRun station;
    ASSERT_TRUE (station.written);
    auto& run = station.run;
    ASSERT_TRUE (waitUntil ([&] { return !station.lines().isEmpty(); })) << run.app.standardError();

    run.app.signal (SIGHUP);
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (0)) << run.app.standardError();
    EXPECT_TRUE (station.hasLine ("Brellomat: no pedal came")) << run.app.standardError();
    // Port 1 was there all the time, but its name holds neither "Out 2" nor "Out 3".
    EXPECT_FALSE (run.capture.hasFile (1));

    const auto json = readRecord (station.record);
    EXPECT_EQ (json["pedals"].size(), 0);
    EXPECT_EQ ((int) json["exitStatus"], 0);
    // Status 0 alone would look like a finished run; the result tells that no update ever began.
    EXPECT_EQ (json["result"].toString(), "not-started");
}
