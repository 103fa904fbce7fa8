#include "support/AppRun.h"
#include "support/FirmwareFile.h"
#include "support/MessageChecks.h"
#include "support/PseudoTerminal.h"
#include "support/ReportLines.h"
#include "support/StreamPair.h"

#include <gtest/gtest.h>
#include <csignal>

// The real binary without a display (DISPLAY removed), or with --no-window.

namespace
{
const std::map<std::string, std::string> noDisplay { { "DISPLAY", "" } };

const std::string everyPort = "the ports are 1 \"Virtual Out 1\", 2 \"Virtual Out 2\", 3 \"Virtual Out 3\"";

bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

juce::StringArray linesOf (const std::string& text)
{
    return juce::StringArray::fromLines (juce::String (text).trimEnd());
}

void expectNothingSent (const AppRun& run)
{
    for (int port = 1; port <= 3; ++port)
        EXPECT_FALSE (run.capture.hasFile (port)) << "port " << port;
}
} // namespace

TEST (NoWindow, SendsTheWholeImageWithALogOfItsProgressAndExits0)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        int port;
        const char* portName;
    };

    const Case cases[] = {
        { noDisplay, { "--autoupdate", "--output", "Virtual Out 2" }, 2, "Virtual Out 2" },
        { noDisplay, { "--autoupdate", "--OUTPUT", "out 3" }, 3, "Virtual Out 3" }, // by part of the name
        { { { "DISPLAY", ":9999" } }, { "--autoupdate" }, 1, "Virtual Out 1" }, // no X server there
        { {}, { "--autoupdate", "--no-window", "--outputid", "2" }, 2, "Virtual Out 2" }, // beside a display
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.back());
        AppRun run (c.arguments, c.environment);
        const auto status = run.app.waitForExit (patience);

        ASSERT_TRUE (status.has_value()) << "did not end after the update";
        EXPECT_EQ (*status, 0) << run.app.standardError();
        EXPECT_TRUE (sameMessages (run.capture.messagesOf (c.port), builtInImage()));

        for (int other = 1; other <= 3; ++other)
            EXPECT_EQ (run.capture.hasFile (other), other == c.port) << "port " << other;

        expectLogReportOfTheBuiltInImage (linesOf (run.app.standardError()), c.portName);
    }
}

TEST (NoWindow, ErrorBeforeSendingEndsWithStatus1AndSendsNothing)
{
    FirmwareFile empty ({});
    ASSERT_TRUE (empty.file.create()); // no bytes written leave no file

    struct Case
    {
        std::vector<std::string> arguments;
        std::string error; // how the one error line begins
    };

    const Case cases[] = {
        { { "--output", "Virtual" },
          "Please select an output device: \"Virtual\" is in the names of 3 ports: 1 \"Virtual Out 1\", "
          "2 \"Virtual Out 2\", 3 \"Virtual Out 3\"" },
        { { "--output", "Plinx" },
          "Please select an output device: no port is named \"Plinx\" or has it in its name; " + everyPort },
        { { "--outputid", "9" }, "Please select an output device: --outputid 9 names no port; " + everyPort },
        // A command line it cannot be sure of never sends the firmware to the first port.
        { { "--outptuid", "3" }, "\"--outptuid\" is not an option of Brellomat; did you mean --outputid?" },
        { { "--outputid=3" },
          "\"--outputid=3\" is not an option of Brellomat; did you mean --outputid? A value follows its option "
          "after a blank: --outputid 3" },
        { { "--outputid", "0x2" },
          "--outputid \"0x2\" is not a port id: give the port's id as a plain decimal number" },
        { { "--outputid", " 2" }, "--outputid \" 2\" is not a port id" },
        { { "--outputid", "2x" }, "--outputid \"2x\" is not a port id" },
        { { "--outputid", "" }, "--outputid without an id: give the port's id as a plain decimal number" },
        // Each argument is an option or the value of the one before it.
        { { "—outputid", "3" }, "\"—outputid\" begins with a dash that is not \"--\"; did you mean --outputid?" },
        { { "-outputid", "3" }, "\"-outputid\" begins with a dash that is not \"--\"; did you mean --outputid?" },
        { { "outputid", "3" },
          "\"outputid\" is not an option of Brellomat (an option begins with \"--\"); did you mean" },
        { { "--output-all", "Out", "1" }, "\"1\" is a value too many: --output-all takes one" },
        { { "--outputid", "2", "3" }, "\"3\" is a value too many: --outputid takes one" },
        { { "--report", "--outputid", "3" }, "--report without a path (\"--outputid\" is an option)" },
        { { "--outputid", "99999999999999999999" }, "--outputid \"99999999999999999999\" is not a port id" },
        { { "--outputid", "+2" }, "--outputid \"+2\" is not a port id" },
        { { "--file" }, "--file without a path: give the firmware file's path after it" },
        // A file that cannot be used: in the window, the alert says that the built-in image goes
        // out instead; without one nothing stands in for it, nothing goes out, and the line says so.
        { { "--file", "missing.syx" },
          "File missing.syx not found: A firmware file was specified, but it could not be found. The file "
          "cannot be used: nothing is sent." },
        { { "--outputid", "2", "--file", "missing.syx" },
          "File missing.syx not found: A firmware file was specified, but it could not be found. The file "
          "cannot be used: nothing is sent." },
        { { "--outputid", "2", "--file", empty.folder.folder.getFullPathName().toStdString() },
          "File " + empty.folder.folder.getFullPathName().toStdString() +
              " not found: A firmware file was "
              "specified, but it could not be found. The file cannot be used: nothing is sent." },
        { { "--file", empty.path() },
          "File " + empty.path() +
              " is empty: A firmware file was specified, but it is empty. The file cannot be "
              "used: nothing is sent." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.back());
        auto arguments = c.arguments;
        arguments.insert (arguments.begin(), "--autoupdate");
        AppRun run (arguments, noDisplay);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));
        const auto lines = linesOf (run.app.standardError());
        ASSERT_EQ (lines.size(), 2) << run.app.standardError();
        EXPECT_TRUE (lines[0].startsWith ("Brellomat: error: " + c.error)) << lines[0];
        EXPECT_EQ (lines[1], "Brellomat: nothing sent");
        expectNothingSent (run);
    }
}

// An argument that is not UTF-8 (a byte cut from its sequence, a stray byte of another
// encoding) is refused before anything reads it: JUCE would read past its end.
// What a line echoes cannot steer the terminal it is read on, and an argument however long
// still gets its error line, with the word shortened.
TEST (NoWindow, EchoedArgumentsShowTheirControlCharactersAndLongWordsShortened)
{
    const auto longName = std::string (100000, 'x');

    const std::pair<std::string, std::string> cases[] = {
        { "\x1b]0;owned\x07", "no port is named \"\\x1B]0;owned\\x07\" or has it in its name" },
        { longName, "no port is named \"" + std::string (75, 'x') + "\xe2\x80\xa6" + std::string (25, 'x') +
          "\" (100000 characters) or has it in its name" },
    };

    for (const auto& [name, shown] : cases)
    {
        SCOPED_TRACE (name.substr (0, 20));
        AppRun run ({ "--autoupdate", "--output", name }, noDisplay);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));
        const auto report = run.app.standardError();
        EXPECT_NE (report.find (shown), std::string::npos) << report.substr (0, 400);
        EXPECT_EQ (report.find ('\x1b'), std::string::npos);
        EXPECT_EQ (report.find ('\x07'), std::string::npos);
        EXPECT_LT (report.size(), 1000u);
    }
}

TEST (NoWindow, AnArgumentThatIsNotTextStartsNothing)
{
    const std::string notText[] = { "\xc3", "ab\xe2\x82", "\xff", "\xf4\x90\x80\x80" };

    for (const auto& word : notText)
    {
        AppRun run ({ "--autoupdate", "--outputid", "1", "--file", word }, noDisplay);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));
        EXPECT_EQ (run.app.standardError(), "Brellomat: error: argument 5 is not UTF-8 text; nothing started\n");
        expectNothingSent (run);
    }
}

TEST (NoWindow, UploadThatCannotGoOnEndsWithStatus1AndSaysWhy)
{
    // A refused image: a data byte of 0x80 or above. Nothing of it is sent.
    auto bytes = sysexImage ({ 9, 40, 9 });
    bytes[20] = 0x9a;
    FirmwareFile refused (bytes);
    AppRun refusedRun ({ "--autoupdate", "--file", refused.path() }, noDisplay);

    EXPECT_EQ (refusedRun.app.waitForExit (patience), std::optional<int> (1));
    EXPECT_EQ (refusedRun.app.standardError(), "Brellomat: error: File " + refused.path() +
                                                   " cannot be sent: byte 20 is 0x9A inside the message that begins at "
                                                   "byte 9\nBrellomat: nothing sent\n");
    expectNothingSent (refusedRun);

    // The port goes away during the upload: whole messages up to then, then a clear end.
    TempFolder files;
    const auto unplugFile = files.file ("unplugged");
    AppRun run ({ "--autoupdate", "--outputid", "2" },
                { { "DISPLAY", "" }, { "BRELLOMAT_VIRTUAL_UNPLUG", unplugFile.getFullPathName().toStdString() } });

    ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= 20; }));
    ASSERT_TRUE (unplugFile.replaceWithText ("2\n"));

    EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1));
    const auto sent = run.capture.messagesOf (2);
    const auto image = builtInImage();
    ASSERT_LT (sent.size(), 297u);
    EXPECT_TRUE (wholeMessagesFromTheStart (sent, image));

    const auto lines = linesOf (run.app.standardError());
    EXPECT_EQ (lines[lines.size() - 1], "Brellomat: error: Update failed: the MIDI port went away after " +
                                            juce::String (sent.size()) + " of 297 messages");
}

TEST (NoWindow, StopSignalFinishesTheMessageInProgressAndExits128PlusItsNumber)
{
    // A 40,000-byte message is followed by a pause of over 13 s; a signal ends it at once.
    const auto largeImage = sysexImage ({ 9, 40000, 9 });
    FirmwareFile large (largeImage);

    struct Case
    {
        int signalNumber;
        const char* name;
        std::vector<std::string> arguments;
        Bytes image;
        int messages;
        size_t sentBefore; // messages out when the signal comes
    };

    const Case cases[] = {
        { SIGINT, "SIGINT", { "--autoupdate", "--outputid", "2" }, builtInImage(), 297, 20 },
        { SIGTERM, "SIGTERM", { "--autoupdate", "--outputid", "2", "--file", large.path() }, largeImage, 3, 2 },
        { SIGHUP, "SIGHUP", { "--autoupdate", "--outputid", "2" }, builtInImage(), 297, 20 }, // the terminal closed
        { SIGQUIT, "SIGQUIT", { "--autoupdate", "--outputid", "2" }, builtInImage(), 297, 20 }, // Ctrl+backslash
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AppRun run (c.arguments, noDisplay);
        ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= c.sentBefore; }));
        run.app.signal (c.signalNumber);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (128 + c.signalNumber))
            << run.app.standardError();

        const auto sent = run.capture.messagesOf (2);
        ASSERT_LT (sent.size(), splitMessages (c.image).size()) << "the upload was not stopped";
        EXPECT_TRUE (wholeMessagesFromTheStart (sent, c.image));

        const auto lines = linesOf (run.app.standardError());
        EXPECT_EQ (lines[lines.size() - 1], "Brellomat: interrupted by " + juce::String (c.name) + " after " +
                                                juce::String (sent.size()) + " of " + juce::String (c.messages) +
                                                " messages, each sent whole; nothing more was sent");
    }
}

TEST (NoWindow, AStopSignalAroundTheEndGivesOneAnswerInTheStatusTheLastLineAndTheRecord)
{
    // Four messages of 300 bytes, each followed by a pause of 110 ms. Counted from the moment
    // the third is seen, the signals come during its pause, around the last message, during
    // the last pause and after it, as the run closes. The rule: the update has completed once
    // the last pause has ended; a signal before that interrupts it, a later one stops nothing.
    const auto image = sysexImage ({ 300, 300, 300, 300 });
    FirmwareFile file (image);
    TempFolder folder;
    const int delays[] = { 0, 40, 80, 100, 110, 120, 140, 180, 200, 215, 225, 235, 250, 280, 320, 400 };

    for (const auto delay : delays)
    {
        SCOPED_TRACE ("SIGTERM " + std::to_string (delay) + " ms after the third message");
        const auto record = folder.file ("run-" + juce::String (delay) + ".json");
        AppRun run ({ "--autoupdate", "--outputid", "2", "--report", record.getFullPathName().toStdString(), "--file",
                      file.path() },
                    noDisplay);
        ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= 3; })) << run.app.state();
        juce::Thread::sleep (delay);
        run.app.signal (SIGTERM);

        const auto status = run.app.waitForExit (patience);
        ASSERT_TRUE (status.has_value()) << run.app.state();
        const auto sent = run.capture.messagesOf (2);

        auto lines = linesOf (run.app.standardError());
        ASSERT_GE (lines.size(), 2) << run.app.standardError();
        EXPECT_EQ (lines[lines.size() - 1], "Brellomat: report written to " + record.getFullPathName());
        const auto outcome = lines[lines.size() - 2];

        expectRecordOfAStopAroundTheEnd (record, *status, *status == 0, sent.size());

        if (*status == 0)
        {
            EXPECT_EQ (sent.size(), 4u);
            EXPECT_TRUE (outcome.startsWith ("Brellomat: Update completed: 4 of 4 messages")) << outcome;
        }
        else
        {
            EXPECT_EQ (*status, 128 + SIGTERM) << run.app.standardError();
            EXPECT_EQ (outcome, "Brellomat: interrupted by SIGTERM after " + juce::String ((int) sent.size()) +
                                    " of 4 messages, each sent whole; nothing more was sent");
        }
    }
}

// Stop signals that keep coming as the run ends, however many and whenever they come: the
// status is the one the record holds, never the end of the process by a signal after its
// outcome was decided.
TEST (NoWindow, StopSignalsAsTheRunEndsNeverContradictTheRecord)
{
    const auto image = sysexImage ({ 9, 40, 9 });
    FirmwareFile file (image);
    TempFolder folder;
    const auto record = folder.file ("record.json");

    for (int run = 0; run < 10; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        record.deleteFile();
        AppRun app ({ "--autoupdate", "--outputid", "2", "--report", record.getFullPathName().toStdString(), "--file",
                      file.path() },
                    noDisplay);
        ASSERT_TRUE (waitUntil ([&] { return app.capture.messagesOf (2).size() == 3; })) << app.app.state();

        while (app.app.isRunning())
            app.app.signal (SIGTERM);

        const auto status = app.app.waitForExit (patience);
        ASSERT_TRUE (status.has_value());
        const auto json = juce::JSON::parse (record);
        ASSERT_TRUE (json.isObject()) << app.app.standardError();
        EXPECT_EQ ((int) json["exitStatus"], *status) << app.app.standardError();
        EXPECT_TRUE (*status == 0 || *status == 128 + SIGTERM) << *status;
    }
}

TEST (NoWindow, StopSignalDuringTheStartEndsItBeforeAnythingIsSent)
{
    // Held back from the process's start, the signal is there before the app could send
    // anything, however fast or slow the machine.
    const std::pair<int, const char*> cases[] = { { SIGINT, "SIGINT" }, { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP" } };

    for (const auto& [signalNumber, name] : cases)
    {
        SCOPED_TRACE (name);
        ProcessSetup setup;
        setup.blockedSignals = { signalNumber };
        AppRun run ({ "--autoupdate", "--outputid", "2" }, noDisplay, {}, {}, setup);
        run.app.signal (signalNumber);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (128 + signalNumber)) << run.app.standardError();
        EXPECT_EQ (run.app.standardError(),
                   "Brellomat: interrupted by " + std::string (name) + " before anything was sent\n");
        expectNothingSent (run);
    }
}

TEST (NoWindow, WithoutAutoupdateThereIsNothingToDoAndItSaysSo)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        std::string line;
    };

    const std::string reportNeedsAutoupdate =
        "Brellomat: --report needs --autoupdate: only an unattended update keeps a record\n";
    const std::string howToGetOne = "). Start it on a virtual one with xvfb-run -a Brellomat, or update without a "
                                    "window: Brellomat --autoupdate --output <port name>\n";
    const Case cases[] = {
        { noDisplay, {}, "Brellomat: no display for its window (DISPLAY is not set" + howToGetOne },
        { { { "DISPLAY", ":9999" } },
          { "--outputid", "2" },
          "Brellomat: no display for its window (the X display \":9999\" cannot be opened" + howToGetOne },
        { {}, { "--no-window" }, "Brellomat: --no-window needs --autoupdate: without it Brellomat is its window\n" },
        // A record that nothing would write, with or without a display.
        { {}, { "--report", "run.json" }, reportNeedsAutoupdate },
        { noDisplay, { "--outputid", "2", "--report", "run.json", "--file", "x.syx" }, reportNeedsAutoupdate },
        // A wait that nothing would do.
        { {}, { "--wait", "5" }, "Brellomat: --wait needs --autoupdate: only an unattended update waits for its ports\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        AppRun run (c.arguments, c.environment);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (1)); // not 139, a crash
        EXPECT_EQ (run.app.standardError(), c.line);
        expectNothingSent (run);
    }
}

TEST (NoWindow, OnATerminalOneLineIsDrawnAgainInPlace)
{
    PseudoTerminal terminal;
    AppRun run ({ "--autoupdate", "--output", "Virtual Out 2" }, noDisplay, terminal.path());

    ASSERT_EQ (run.app.waitForExit (patience), std::optional<int> (0));
    EXPECT_TRUE (sameMessages (run.capture.messagesOf (2), builtInImage()));

    // Every state of the line begins with a carriage return; the terminal writes CR LF for a
    // line feed. Nothing but the opening and closing lines ends a line.
    ASSERT_TRUE (waitUntil ([&] { return contains (terminal.received(), "Update completed"); }));
    const auto text = juce::String (terminal.received());
    const auto lines = juce::StringArray::fromTokens (text.trimEnd(), "\n", "");
    ASSERT_EQ (lines.size(), 3) << text;
    EXPECT_TRUE (lines[0].startsWith ("Brellomat: sending Plinx version 1.1.01 - R353 to \"Virtual Out 2\""));
    EXPECT_TRUE (lines[2].startsWith ("Brellomat: Update completed: 297 of 297 messages"));

    const auto states = juce::StringArray::fromTokens (lines[1].trimEnd(), "\r", "");
    EXPECT_GE (states.size(), 3) << "drawn again as the upload goes on";
    EXPECT_TRUE (states[states.size() - 1].startsWith ("[########################] 100%  297/297 messages  "))
        << states[states.size() - 1];

    for (const auto& state : states)
        EXPECT_TRUE (state.isEmpty() || state.startsWith ("[")) << state;
}

TEST (NoWindow, AStandardErrorThatTakesNothingNeverHoldsTheUpdateUp)
{
    struct Case
    {
        const char* what;
        std::vector<int> closed; // standard descriptors it starts without
        bool fullPipe; // standard error a pipe that is full from the start
        size_t readFrom; // the pipe is read from this many messages sent on; 0: never
        int signalNumber; // sent after 20 messages, or 0
        int status;
    };

    const Case cases[] = {
        { "2>&-", { 2 }, false, 0, 0, 0 },
        { "0<&- 1>&- 2>&-", { 0, 1, 2 }, false, 0, 0, 0 },
        { "a full pipe read from message 50 on", {}, true, 50, 0, 0 },
        { "a full pipe nobody reads", {}, true, 0, 0, 0 },
        { "a full pipe nobody reads, SIGTERM", {}, true, 0, SIGTERM, 128 + SIGTERM },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StreamPair standardError (StreamPair::Kind::pipe);
        const auto filler = c.fullPipe ? standardError.fill() : 0;
        ProcessSetup setup;
        setup.closed = c.closed;
        setup.standardError = c.fullPipe ? standardError.writing : -1;
        AppRun run ({ "--autoupdate", "--outputid", "2" }, noDisplay, {}, {}, setup);

        if (c.signalNumber != 0)
        {
            ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= 20; }));
            run.app.signal (c.signalNumber);
        }

        std::string received;

        if (c.readFrom > 0)
        {
            ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= c.readFrom; }));
            received = standardError.readAtLeast (filler, patience);
        }

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (c.status)) << "held up by its standard error";
        const auto sent = run.capture.messagesOf (2);

        if (c.signalNumber == 0)
        {
            EXPECT_TRUE (sameMessages (sent, builtInImage()));
        }
        else
        {
            EXPECT_GE (sent.size(), 20u);
            EXPECT_LT (sent.size(), 297u) << "the upload was not stopped";
        }

        if (c.readFrom > 0)
        {
            // Nothing was lost: the lines waited for the reader, whole and in order.
            received += standardError.readAvailable();
            ASSERT_GE (received.size(), filler);
            expectLogReportOfTheBuiltInImage (linesOf (received.substr (filler)), "Virtual Out 2");
        }
    }
}

TEST (NoWindow, OnATerminalTheLineFitsItsWidth)
{
    struct Case
    {
        int columns; // when the update starts
        int narrowedTo; // after 100 messages, as a window made narrower; 0: left as it is
    };

    const Case cases[] = { { 80, 0 }, { 40, 0 }, { 120, 40 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.columns) + " columns, then " + std::to_string (c.narrowedTo));
        PseudoTerminal terminal (c.columns);
        AppRun run ({ "--autoupdate", "--output", "Virtual Out 2" }, noDisplay, terminal.path());

        if (c.narrowedTo != 0)
        {
            // The 197 messages still to go take 3 s at least: the end comes after this.
            ASSERT_TRUE (waitUntil ([&] { return run.capture.messagesOf (2).size() >= 100; }));
            terminal.setColumns (c.narrowedTo);
        }

        ASSERT_EQ (run.app.waitForExit (patience), std::optional<int> (0)) << run.app.standardError();
        ASSERT_TRUE (waitUntil ([&] { return contains (terminal.received(), "Update completed"); }));
        const auto lines = juce::StringArray::fromTokens (juce::String (terminal.received()).trimEnd(), "\n", "");
        ASSERT_EQ (lines.size(), 3) << terminal.received();

        // Each state of the line, blanks included, ends before the last column: one that
        // reached it would wrap, and every redraw would scroll.
        const auto states = juce::StringArray::fromTokens (lines[1].trimCharactersAtEnd ("\r"), "\r", "");
        ASSERT_GE (states.size(), 3);

        for (const auto& state : states)
            EXPECT_LT (state.length(), c.columns) << state;

        const auto last = states[states.size() - 1];
        const auto widthAtTheEnd = c.narrowedTo != 0 ? c.narrowedTo : c.columns;
        EXPECT_LT (last.length(), widthAtTheEnd) << last;
        EXPECT_TRUE (last.contains ("100%  297/297")) << last;
        EXPECT_TRUE (last.trimEnd().endsWith ("0:00 left")) << last;
    }
}
