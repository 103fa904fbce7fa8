#include "support/AppRun.h"
#include "support/MessageChecks.h"
#include "support/Pauses.h"
#include "support/PseudoTerminal.h"
#include "support/ReportLines.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>

namespace
{
// Four messages of 9, 40, 100 and 9 bytes.
const std::vector<size_t> smallImageLengths { 9, 40, 100, 9 };

/** The alert lines among what the app wrote to standard error. */
std::string alertLines (const std::string& standardError)
{
    std::string alerts;
    juce::StringArray lines;
    lines.addLines (standardError);

    for (const auto& line : lines)
        if (line.startsWith ("alert\t"))
            alerts += line.toStdString() + "\n";

    return alerts;
}

const char* const warningAlert = "alert\tWarningIcon\t\tPlease select an output device:";

// What --version prints: the app's version and the built-in image's title.
const std::string versionAnswer =
    "Brellomat " BRELLOMAT_VERSION_FOR_TESTS "\nBuilt-in image: Plinx version 1.1.01 - R353\n";

void requireDisplay()
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";
}
} // namespace

TEST (UnattendedUpdate, SendsTheBuiltInImageToTheChosenPortAtFullSpeedAndExits0)
{
    requireDisplay();

    struct Case
    {
        std::vector<std::string> arguments;
        int port;
    };

    const Case cases[] = { { { "--autoupdate", "--outputid", "2" }, 2 },
                           { { "--AUTOUPDATE" }, 1 },
                           { { "--autoupdate", "--output", "out 3" }, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("port " + std::to_string (c.port));
        AppRun run (c.arguments);
        const auto status = run.app.waitForExit (patience);

        ASSERT_TRUE (status.has_value()) << "did not quit after the update";
        EXPECT_EQ (*status, 0) << run.app.standardError();

        const auto sent = run.capture.messagesOf (c.port);
        EXPECT_EQ (sent.size(), 297u);
        EXPECT_TRUE (sameMessages (sent, builtInImage()));
        expectGapsAtLeastTheirLimits (sent, true);

        for (int other = 1; other <= 3; ++other)
            EXPECT_EQ (run.capture.hasFile (other), other == c.port) << "port " << other;
    }
}

TEST (UnattendedUpdate, OutputIdWithoutAutoupdateSendsNothingAndKeepsRunning)
{
    requireDisplay();
    AppRun run ({ "--outputid", "2" });
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    // Left alone far longer than an update takes to start with --autoupdate (its first
    // message goes out within a second of the window). Timed, as nothing marks a start that
    // never comes: a slow machine can only let a fault through here, never fail the app.
    juce::Thread::sleep (10000);

    // Port listing works while the application runs, without touching it.
    AppProcess list ({ "--list-ports" }, { { "BRELLOMAT_VIRTUAL_MIDI", "3" } });
    ASSERT_EQ (list.waitForExit (patience), std::optional<int> (0));
    EXPECT_EQ (list.standardOutput(),
               "1\tVirtual Out 1\tno USB identity\n2\tVirtual Out 2\tno USB identity\n3\tVirtual Out 3\tno USB identity\n");

    // So does the version.
    AppProcess version ({ "--version" });
    ASSERT_EQ (version.waitForExit (patience), std::optional<int> (0));
    EXPECT_EQ (version.standardOutput(), versionAnswer);

    // Running until the user closes it, which it took as a press of its own close button;
    // nothing was sent in all that time.
    ASSERT_TRUE (pressCloseButton (window));
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (0));

    for (int port = 1; port <= 3; ++port)
        EXPECT_FALSE (run.capture.hasFile (port));
}

TEST (UnattendedUpdate, PortWithoutEntryRaisesTheWarningAndKeepsRunning)
{
    requireDisplay();

    const std::vector<std::string> cases[] = { { "--autoupdate", "--outputid", "9" },
                                               { "--autoupdate", "--output", "Out" }, // three ports match
                                               { "--autoupdate", "--output", "Orbelund" } };

    for (const auto& arguments : cases)
    {
        SCOPED_TRACE (arguments.back());
        AppRun run (arguments);
        const auto window = run.window();
        ASSERT_FALSE (window.empty());

        // The warning comes once the app has decided that the update cannot start; it runs on
        // until the user closes it (the close is a press it received), and sent nothing.
        ASSERT_TRUE (waitUntil ([&] { return run.app.standardError().find (warningAlert) != std::string::npos; }))
            << run.app.standardError();
        ASSERT_TRUE (pressCloseButton (window));
        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1)); // nothing was sent

        for (int port = 1; port <= 3; ++port)
            EXPECT_FALSE (run.capture.hasFile (port));
    }
}

TEST (UnattendedUpdate, CommandLineItCannotBeSureOfRaisesTheAlertAndStartsNothing)
{
    requireDisplay();

    struct Case
    {
        std::vector<std::string> arguments;
        std::string message;
    };

    const Case cases[] = {
        { { "--autoupdate", "--outptuid", "3" },
          "\"--outptuid\" is not an option of Brellomat; did you mean --outputid?" },
        { { "--autoupdate", "--outputid", "0x2" },
          "--outputid \"0x2\" is not a port id: give the port's id as a plain decimal number, as --list-ports prints "
          "it" },
        { { "--autoupdate", "—outputid", "3" },
          "\"—outputid\" begins with a dash that is not \"--\"; did you mean --outputid?" },
        { { "--autoupdate", "--file" },
          "--file without a path: give the firmware file's path after it, last on the line" },
        // The window updates one pedal: several are for the update without a window.
        { { "--autoupdate", "--output", "out 1", "--output", "out 2" },
          "The window updates one pedal, and this command line names several (more than one --output or --outputid, "
          "or --output-all): add --no-window to update them all at once without a window" },
        { { "--autoupdate", "--output-all", "out" },
          "The window updates one pedal, and this command line names several (more than one --output or --outputid, "
          "or --output-all): add --no-window to update them all at once without a window" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments[1]);
        AppRun run (c.arguments);
        const auto window = run.window();
        ASSERT_FALSE (window.empty());

        // Once the alert is out the app has decided; it runs on until the user closes it (the
        // close is a press it received), with that one alert and nothing sent in all that time.
        ASSERT_TRUE (waitUntil ([&] { return !alertLines (run.app.standardError()).empty(); })) << run.app.state();
        ASSERT_TRUE (pressCloseButton (window)) << run.app.state();
        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1)) << run.app.state(); // nothing was sent
        EXPECT_EQ (alertLines (run.app.standardError()), "alert\tWarningIcon\t\t" + c.message + "\n");

        for (int port = 1; port <= 3; ++port)
            EXPECT_FALSE (run.capture.hasFile (port));
    }
}

TEST (UnattendedUpdate, StopSignalWhileAStartAlertWaitsQuitsAndSendsNothing)
{
    requireDisplay();

    for (const int stopSignal : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (stopSignal);

        // The alert as a user sees it: a box that waits to be dismissed, before the window.
        AppRun run ({ "--autoupdate", "--file", "missing.syx" }, { { "BRELLOMAT_ALERTS", "" } });
        ASSERT_FALSE (waitForWindowNamed ("^File missing.syx not found$", true).empty()) << run.app.state();
        run.app.signal (stopSignal);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1)) << run.app.state();

        for (int port = 1; port <= 3; ++port)
        {
            EXPECT_FALSE (run.capture.hasFile (port));
        }
    }
}

TEST (UnattendedUpdate, FileIsSentAtNormalPace)
{
    requireDisplay();
    TempFolder files; // a folder of its own for the firmware file
    const auto file = files.file ("fw.rev2.syx");
    const auto image = sysexImage (smallImageLengths);
    ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));

    AppRun run ({ "--autoupdate", "--outputid", "2", "--file", file.getFullPathName().toStdString() });
    const auto status = run.app.waitForExit (patience);

    ASSERT_TRUE (status.has_value());
    EXPECT_EQ (*status, 0) << run.app.standardError();
    const auto sent = run.capture.messagesOf (2);
    EXPECT_TRUE (sameMessages (sent, image));
    expectGapsAtLeastTheirLimits (sent, false);
    EXPECT_FALSE (run.capture.hasFile (1));
}

TEST (UnattendedUpdate, FileNamedOnTheCommandLine)
{
    requireDisplay();
    TempFolder files;
    const auto image = sysexImage (smallImageLengths);
    const auto withBlanks = files.folder.getChildFile ("Plinx firmware/fw 2.syx");
    ASSERT_TRUE (withBlanks.getParentDirectory().createDirectory());
    ASSERT_TRUE (withBlanks.replaceWithData (image.data(), image.size()));

    const auto empty = files.folder.getChildFile ("empty.syx");
    ASSERT_TRUE (empty.create());
    const auto locked = files.folder.getChildFile ("locked.syx");
    ASSERT_TRUE (locked.replaceWithData (image.data(), image.size()));
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    const auto fifo = files.folder.getChildFile ("pipe.syx"); // no writer: opening it would wait forever
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

    const std::string builtIn = "\\n The application will use the built-in firmware version.";
    const std::string notFound = "A firmware file was specified, but it could not be found.\\n"
                                 " The application will use the build-in firmware version.";
    const std::string notRegular =
        "A firmware file was specified, but it is not a regular file and cannot be read." + builtIn;

    struct Case
    {
        juce::String path; // one argument after --file
        std::string titleEnd, message; // of the one alert expected, "File <path><titleEnd>", if any
        int status; // 0: the file was sent at the normal pace; 2: the built-in image at full speed
    };

    const Case cases[] = {
        { withBlanks.getFullPathName(), "", "", 0 },
        { "missing.syx", " not found", notFound, 2 },
        { files.folder.getFullPathName(), " not found", notFound, 2 },
        { empty.getFullPathName(), " is empty", "A firmware file was specified, but it is empty." + builtIn, 2 },
        { locked.getFullPathName(), " could not be read",
          "A firmware file was specified, but it could not be read." + builtIn, 2 },
        { fifo.getFullPathName(), " could not be read", notRegular, 2 },
        { "/dev/zero", " could not be read", notRegular, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Run as root, the binary would read the locked file all the same.
        AppRun run ({ "--autoupdate", "--file", c.path.toStdString() }, {}, {}, launcherHeldToFilePermissions());
        const auto status = run.app.waitForExit (patience);

        ASSERT_TRUE (status.has_value()) << "did not quit after the update";
        EXPECT_EQ (*status, c.status) << run.app.standardError();
        EXPECT_EQ (alertLines (run.app.standardError()),
                   c.message.empty()
                       ? ""
                       : "alert\tNoIcon\tFile " + c.path.toStdString() + c.titleEnd + "\t" + c.message + "\n");

        const auto sent = run.capture.messagesOf (1);
        EXPECT_TRUE (sameMessages (sent, c.status == 0 ? image : builtInImage()));
        expectGapsAtLeastTheirLimits (sent, c.status != 0);
    }
}

TEST (UnattendedUpdate, MissingFileRaisesTheNotFoundAlertAndKeepsTheBuiltInImage)
{
    requireDisplay();
    AppRun run ({ "--file", "missing.syx" });
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    EXPECT_NE (run.app.standardError().find ("alert\tNoIcon\tFile missing.syx not found\t"
                                             "A firmware file was specified, but it could not be found.\\n"
                                             " The application will use the build-in firmware version.\n"),
               std::string::npos)
        << run.app.standardError();
    EXPECT_EQ (windowTitle (window), "\"Plinx version 1.1.01 - R353\"");

    pressCloseButton (window);
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (0));
}

TEST (UnattendedUpdate, MalformedFileIsNotSentAndTheApplicationDoesNotExit0)
{
    requireDisplay();
    TempFolder files;
    const auto file = files.folder.getChildFile ("broken.syx");
    auto image = sysexImage (smallImageLengths);
    image[20] = 0x9a; // a data byte of 0x80 or above
    ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));

    AppRun run ({ "--autoupdate", "--file", file.getFullPathName().toStdString() });
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    EXPECT_EQ (windowTitle (window), "\"broken version \"");

    // Left alone far longer than an update takes to start (its first message goes out within
    // a second of the window); it runs on until the user closes it (the close is a press it
    // received), and sent nothing in all that time. Timed, as nothing marks a start that
    // never comes: a slow machine can only let a fault through here, never fail the app.
    juce::Thread::sleep (10000);
    ASSERT_TRUE (pressCloseButton (window));
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));

    for (int port = 1; port <= 3; ++port)
        EXPECT_FALSE (run.capture.hasFile (port));
}

TEST (UnattendedUpdate, ClosingDuringTheUploadEndsWithStatus1)
{
    requireDisplay();
    AppRun run ({ "--autoupdate" });
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (1).size() >= 20; }));
    pressCloseButton (window);

    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));
    const auto sent = run.capture.messagesOf (1);
    EXPECT_LT (sent.size(), 297u);
    EXPECT_GE (sent.size(), 20u);
}

TEST (UnattendedUpdate, AStopSignalAroundTheEndGivesTheSameAnswerInTheStatusAndTheRecord)
{
    // Four messages of 300 bytes, each followed by a pause of 110 ms; the signals come from
    // the third message's pause to after the last pause, as the window closes. Completed once
    // the last pause has ended: status 0 and "completed"; before, 1 and "interrupted".
    requireDisplay();
    TempFolder files;
    const auto image = sysexImage ({ 300, 300, 300, 300 });
    const auto file = files.file ("four.syx");
    ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));
    const int delays[] = { 60, 120, 180, 215, 230, 260, 320 };

    for (const auto delay : delays)
    {
        SCOPED_TRACE ("SIGTERM " + std::to_string (delay) + " ms after the third message");
        const auto record = files.file ("run-" + juce::String (delay) + ".json");
        AppRun run ({ "--autoupdate", "--outputid", "1", "--report", record.getFullPathName().toStdString(), "--file",
                      file.getFullPathName().toStdString() });
        ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (1).size() >= 3; })) << run.app.state();
        juce::Thread::sleep (delay);
        run.app.signal (SIGTERM);

        const auto status = run.app.waitForExit (patience);
        ASSERT_TRUE (status.has_value()) << run.app.state();
        const auto sent = run.capture.messagesOf (1);

        expectRecordOfAStopAroundTheEnd (record, *status, *status == 0, sent.size());
        EXPECT_TRUE (*status == 0 || *status == 1) << run.app.standardError();
        EXPECT_TRUE (*status != 0 || sent.size() == 4u);
    }
}

TEST (UnattendedUpdate, HelpVersionAndPortListWithoutADisplay)
{
    std::map<std::string, std::string> noDisplay { { "DISPLAY", "" }, { "BRELLOMAT_VIRTUAL_MIDI", "0" } };

    AppProcess help ({ "--help" }, noDisplay);
    ASSERT_EQ (help.waitForExit (patience), std::optional<int> (0));
    EXPECT_NE (help.standardOutput().find ("--file <path>"), std::string::npos);
    EXPECT_NE (help.standardOutput().find ("--version"), std::string::npos);

    AppProcess version ({ "--version" }, noDisplay);
    ASSERT_EQ (version.waitForExit (patience), std::optional<int> (0));
    EXPECT_EQ (version.standardOutput(), versionAnswer);

    AppProcess list ({ "--list-ports" }, noDisplay);
    ASSERT_EQ (list.waitForExit (patience), std::optional<int> (0));
    EXPECT_EQ (list.standardOutput(), "No MIDI output ports.\n");
}

// An information option among the words of an update is a slip: nothing is answered or sent,
// and the status is not the 0 of an update that completed.
TEST (UnattendedUpdate, InformationAmongAnUpdatesWordsIsRefused)
{
    const std::map<std::string, std::string> noDisplay { { "DISPLAY", "" }, { "BRELLOMAT_VIRTUAL_MIDI", "2" } };

    for (const auto* option : { "--help", "--version", "--list-ports" })
    {
        SCOPED_TRACE (option);
        AppProcess run ({ "--autoupdate", "--output-all", "x", option }, noDisplay);

        EXPECT_EQ (run.waitForExit (patience), std::optional<int> (1));
        EXPECT_EQ (run.standardOutput(), "");
        EXPECT_EQ (run.standardError(), "Brellomat: error: " + std::string (option) +
                                            " is answered alone, and this command line has \"--autoupdate\" as well: "
                                            "give " + option + " without the other arguments; nothing started\n");
    }
}

// An answer that did not reach standard output is not taken for an empty one.
TEST (UnattendedUpdate, InformationThatCannotBeWrittenEndsWithStatus1)
{
    const std::map<std::string, std::string> noDisplay { { "DISPLAY", "" }, { "BRELLOMAT_VIRTUAL_MIDI", "2" } };
    const std::vector<std::string> toAFullDevice { "sh", "-c", "exec \"$@\" >/dev/full", "sh" };
    ProcessSetup withoutOutput;
    withoutOutput.closed = { 1 }; // >&-

    for (const auto* option : { "--help", "--version", "--list-ports" })
    {
        SCOPED_TRACE (option);
        AppProcess full ({ option }, noDisplay, {}, toAFullDevice);
        AppProcess closed ({ option }, noDisplay, {}, {}, BRELLOMAT_APP, withoutOutput);

        for (auto* app : { &full, &closed })
        {
            EXPECT_EQ (app->waitForExit (patience), std::optional<int> (1));
            EXPECT_EQ (app->standardError(), "Brellomat: standard output could not be written; the answer is lost\n");
        }
    }
}

TEST (UnattendedUpdate, PortListOnATerminalSaysHowToChooseOne)
{
    // A program reading the list (a pipe, a file) gets the list alone; see above.
    PseudoTerminal terminal;
    AppProcess list ({ "--list-ports" }, { { "DISPLAY", "" }, { "BRELLOMAT_VIRTUAL_MIDI", "2" } }, terminal.path());

    ASSERT_EQ (list.waitForExit (patience), std::optional<int> (0));
    const std::string expected =
        "1\tVirtual Out 1\tno USB identity\r\n2\tVirtual Out 2\tno USB identity\r\n\r\n"
        "Update through one with: Brellomat --autoupdate --outputid <id>, or --output <name>, or --serial "
        "<serial number>\r\n";
    EXPECT_TRUE (waitUntil ([&] { return terminal.received() == expected; })) << terminal.received();
}

TEST (UnattendedUpdate, PortUnpluggedMidUploadIsNeverReportedAsSuccess)
{
    requireDisplay();
    TempFolder files;
    const auto unplugFile = files.folder.getChildFile ("unplugged");
    AppRun run ({ "--autoupdate", "--outputid", "2" },
                { { "BRELLOMAT_VIRTUAL_UNPLUG", unplugFile.getFullPathName().toStdString() } });
    const auto window = run.window();
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= 20; }));
    ASSERT_TRUE (unplugFile.replaceWithText ("2\n"));

    // The upload stops and the application stays open for the user to read why, however
    // long: it does not quit as after a completed update. A pause of four times the whole
    // update at full speed (timed, as staying open has no end to wait for: a slow machine
    // can only let a fault through); then the close is a press the app received, and
    // nothing more has gone out since the pause.
    EXPECT_FALSE (run.app.waitForExit (20000).has_value()) << run.app.standardError();
    const auto sent = run.capture.messagesOf (2);
    EXPECT_LT (sent.size(), 297u);
    EXPECT_TRUE (wholeMessagesFromTheStart (sent, builtInImage()));

    ASSERT_TRUE (pressCloseButton (window));
    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));
    EXPECT_EQ (run.capture.messagesOf (2).size(), sent.size());
}

TEST (UnattendedUpdate, CloseOrInterruptDuringALongPauseEndsCleanly)
{
    // The long message is followed by a pause of over an hour: longer than the close
    // button's wait for the upload thread, than any wait that would end in killing it, and
    // than the test waits for the exit, so that an app that ends did not wait it out.
    requireDisplay();
    TempFolder files;
    const auto file = files.folder.getChildFile ("large.syx");
    const auto image = sysexImage ({ 9, longPauseMessageLength, 9 });
    ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));

    // A stop signal takes the close button's path: it never ends the process mid-message.
    const std::pair<int, const char*> cases[] = {
        { 0, "close button" }, { SIGINT, "SIGINT" }, { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP" }
    };

    for (const auto& [stopSignal, name] : cases)
    {
        SCOPED_TRACE (name);
        AppRun run ({ "--autoupdate", "--file", file.getFullPathName().toStdString() });
        const auto window = run.window();
        ASSERT_FALSE (window.empty());
        ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (1).size() == 2; }));

        if (stopSignal != 0)
            run.app.signal (stopSignal);
        else
            pressCloseButton (window);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1)) << run.app.standardError();
        const auto sent = run.capture.messagesOf (1);
        ASSERT_EQ (sent.size(), 2u);
        EXPECT_EQ (sent[1].bytes.size(), longPauseMessageLength);
    }
}
