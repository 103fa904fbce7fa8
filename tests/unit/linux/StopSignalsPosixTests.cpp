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
