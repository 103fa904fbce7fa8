#include "unattended/StopSignals.h"
#include "support/MessageLoop.h"

#include <csignal>
#include <gtest/gtest.h>

// What only POSIX has: signals held back in the meantime, and SIGHUP.

TEST (StopSignalWatch, ASignalHeldBackBeforeTheWatchIsHeardWhenItStarts)
{
    // As main does before the application starts; the signal waits, where it would otherwise
    // end this process at once.
    StopSignalWatch::holdBackUntilWatched();
    std::raise (SIGTERM);

    std::vector<int> calls;
    StopSignalWatch watch ([&] (int signalNumber) { calls.push_back (signalNumber); });

    EXPECT_EQ (watch.caughtSoFar(), SIGTERM); // before the update could start
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !calls.empty(); }));
    EXPECT_EQ (calls, std::vector<int> { SIGTERM });
}

TEST (StopSignalWatch, HangUpIsAStopSignalUnlessIgnoredWhenTheWatchStarts)
{
    using Handler = void (*) (int);

    struct Case
    {
        const char* what;
        Handler before; // SIGHUP's action when the watch starts
        int caught;
    };

    const Case cases[] = {
        { "the terminal closed", SIG_DFL, SIGHUP },
        { "under nohup", SIG_IGN, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::signal (SIGHUP, c.before);
        std::vector<int> calls;

        {
            StopSignalWatch watch ([&] (int signalNumber) { calls.push_back (signalNumber); });

            // The handler runs within raise: caught or not, it is known at once.
            std::raise (SIGHUP);
            EXPECT_EQ (watch.caughtSoFar(), c.caught);

            if (c.caught != 0)
            {
                ASSERT_TRUE (pumpMessagesUntil ([&] { return !calls.empty(); }));
            }

            EXPECT_EQ (calls, c.caught != 0 ? std::vector<int> { SIGHUP } : std::vector<int> {});
        }

        // The watch leaves SIGHUP as it found it.
        EXPECT_EQ (std::signal (SIGHUP, SIG_DFL), c.before);
    }

    EXPECT_EQ (StopSignalWatch::nameOf (SIGHUP), "SIGHUP");
}

// SIGQUIT (Ctrl+backslash) stops as the others do, after the message in progress, instead of
// ending the process at once with a core.
TEST (StopSignalWatch, QuitIsAStopSignal)
{
    std::vector<int> calls;
    StopSignalWatch watch ([&] (int signalNumber) { calls.push_back (signalNumber); });

    std::raise (SIGQUIT);
    EXPECT_EQ (watch.caughtSoFar(), SIGQUIT);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !calls.empty(); }));
    EXPECT_EQ (calls, std::vector<int> { SIGQUIT });
    EXPECT_EQ (StopSignalWatch::nameOf (SIGQUIT), "SIGQUIT");
}

// Once the outcome is decided the stop signals are ignored, and the watch that goes after that
// puts no default action back: at no moment of the end could one end the process.
TEST (StopSignalWatch, IgnoredUntilExitStaysIgnoredAsTheWatchGoes)
{
    auto watch = std::make_unique<StopSignalWatch> ([] (int) {});
    StopSignalWatch::ignoreUntilExit();
    watch = nullptr;

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
    {
        struct sigaction action = {};
        ASSERT_EQ (sigaction (signalNumber, nullptr, &action), 0);
        EXPECT_EQ (action.sa_handler, SIG_IGN) << StopSignalWatch::nameOf (signalNumber);
    }
}
