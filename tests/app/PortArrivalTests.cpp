/*
 * Runs the app against a port that is missing at the start, and checks what goes out and what is
 * reported. A helper struct writes the unplug file, then starts the app with that file's path in
 * its environment; rewriting the file later makes the port appear. Both tests first wait for a
 * sign that the app is up, and only then plug in, send a signal or let the time run out. The
 * verdict comes from the exit status, standard error and the capture files per port.
 */
#include "support/AppRun.h"
#include "support/MessageChecks.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <csignal>

// The real binary with a pedal that is plugged in after the start: "Virtual Out 2" is listed in
// the unplug file as the app starts and taken out of it later, as a USB pedal arrives.

namespace
{
bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

/** A run whose "Virtual Out 2" is not plugged in yet. */
struct RunBeforeThePedal
{
    RunBeforeThePedal (std::vector<std::string> arguments, bool withDisplay)
        : written (unplugFile.replaceWithText ("2\n")),
          run (std::move (arguments), environment (withDisplay))
    {
    }

    // Called while run is still being constructed, so it may use only members declared before run;
    // unplugFile is one of them.
    std::map<std::string, std::string> environment (bool withDisplay) const
    {
        std::map<std::string, std::string> variables { { "BRELLOMAT_VIRTUAL_UNPLUG",
                                                         unplugFile.getFullPathName().toStdString() } };

        if (!withDisplay)
            variables["DISPLAY"] = "";

        return variables;
    }

    // A bare newline leaves no port number in the file, so "Virtual Out 2" is no longer held back.
    bool plugIn() const { return unplugFile.replaceWithText ("\n"); }

    // The order of these members matters: they are initialised from top to bottom, so the file
    // already holds "2" when run starts the app. On destruction run goes first, while files still
    // exists.
    const TempFolder files;
    const juce::File unplugFile = files.file ("unplugged");
    const bool written;
    AppRun run;
};

const std::string waitingLine = "Brellomat: waiting up to 60 s for the port \"Virtual Out 2\"\n";
} // namespace

TEST (PortArrival, WaitSendsTheWholeImageOnceThePedalIsPluggedIn)
{
    for (const bool withDisplay : { false, true })
    {
        SCOPED_TRACE (withDisplay ? "in the window" : "without a window");
        RunBeforeThePedal pedal ({ "--autoupdate", "--output", "Virtual Out 2", "--wait", "60" }, withDisplay);
        ASSERT_TRUE (pedal.written);
        auto& run = pedal.run;

        // With a display the window is the sign that the app is up; without one it is the waiting
        // line, compared in full.
        if (withDisplay)
            ASSERT_FALSE (run.window().empty()); // up, and waiting
        else
            ASSERT_TRUE (waitUntil ([&] { return contains (run.app.standardError(), waitingLine); }))
                << run.app.standardError();

        // Checked before plugging in, so that a message sent too early is not mistaken for the
        // update.
        EXPECT_FALSE (run.capture.hasFile (2));
        ASSERT_TRUE (pedal.plugIn());

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (0)) << run.app.standardError();
        EXPECT_TRUE (sameMessages (run.capture.messagesOf (2), builtInImage()));
        EXPECT_FALSE (run.capture.hasFile (1));
        EXPECT_FALSE (run.capture.hasFile (3));

        if (!withDisplay)
        {
            EXPECT_TRUE (juce::String (run.app.standardError()).startsWith (waitingLine)) << run.app.standardError();
            EXPECT_TRUE (contains (run.app.standardError(), "Update completed")) << run.app.standardError();
        }
    }
}

TEST (PortArrival, WaitThatEndsWithoutThePedalSendsNothing)
{
    // The time up, or a stop signal while it waits: nothing sent, and the status says which.
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int signalNumber; // sent once the app waits; 0: none
        int status;
        std::string lastLines;
    };

    // A signal gives 128 plus its number: 143 for SIGTERM, 130 for SIGINT. In the first case the
    // ids close up over the missing port, so "Virtual Out 3" is listed as 2.
    const Case cases[] = {
        { "time up", { "--autoupdate", "--output", "Virtual Out 2", "--wait", "1" }, 0, 1,
          "Brellomat: error: waited 1 s for the port \"Virtual Out 2\": not there in time\n"
          "Brellomat: error: Please select an output device: no port is named \"Virtual Out 2\" or has it in its "
          "name; the ports are 1 \"Virtual Out 1\", 2 \"Virtual Out 3\"\n"
          "Brellomat: nothing sent\n" },
        { "SIGTERM", { "--autoupdate", "--output", "Virtual Out 2", "--wait", "60" }, SIGTERM, 128 + SIGTERM,
          "Brellomat: interrupted by SIGTERM before anything was sent\n" },
        { "SIGINT, several pedals", { "--autoupdate", "--output", "Virtual Out 2", "--output", "Virtual Out 1", "--wait", "60" },
          SIGINT, 128 + SIGINT, "Brellomat: interrupted by SIGINT before anything was sent\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RunBeforeThePedal pedal (c.arguments, false);
        ASSERT_TRUE (pedal.written);
        auto& run = pedal.run;
        // Only the start of the line is matched, as the seconds and ports after it differ between
        // cases.
        ASSERT_TRUE (waitUntil ([&] { return contains (run.app.standardError(), "Brellomat: waiting up to"); }))
            << run.app.standardError();

        if (c.signalNumber != 0)
            run.app.signal (c.signalNumber);

        EXPECT_EQ (run.app.waitForExit (patience), std::optional<int> (c.status)) << run.app.standardError();
        const auto report = run.app.standardError();
        // Only the end is compared, since the waiting line comes before it.
        EXPECT_TRUE (juce::String (report).endsWith (c.lastLines)) << report;

        for (int port = 1; port <= 3; ++port)
            EXPECT_FALSE (run.capture.hasFile (port)) << "port " << port;
    }
}
