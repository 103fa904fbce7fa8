#include "support/AppProcess.h"
#include "support/Bytes.h"
#include "support/Capture.h"
#include "support/FirmwareFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// One Brellomat a user: the real binary run as two accounts, root (the test's own) and nobody,
// each with its own XDG_RUNTIME_DIR and home folder, as a desktop session gives them.

namespace
{
constexpr uid_t nobody = 65534;

bool owns (const juce::File& folder, uid_t account, mode_t permissions)
{
    const auto path = folder.getFullPathName().toRawUTF8();
    return chown (path, account, account) == 0 && chmod (path, permissions) == 0;
}

/** An account's own places, and how to start the binary as it. */
struct Account
{
    explicit Account (uid_t accountId)
        : id (accountId)
    {
        EXPECT_TRUE (owns (runtime.folder, id, 0700) && owns (home.folder, id, 0700));
    }

    std::vector<std::string> launcher() const
    {
        if (id == geteuid())
            return {};

        const auto uid = std::to_string (id);
        return { "setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups" };
    }

    std::map<std::string, std::string> environment (const CaptureFolder& capture) const
    {
        return { { "XDG_RUNTIME_DIR", runtime.folder.getFullPathName().toStdString() },
                 { "HOME", home.folder.getFullPathName().toStdString() },
                 { "DISPLAY", "" },
                 { "BRELLOMAT_VIRTUAL_MIDI", "3" },
                 { "BRELLOMAT_CAPTURE_DIR", capture.folder.getFullPathName().toStdString() } };
    }

    const uid_t id;
    TempFolder runtime { "runtime" };
    TempFolder home { "home" };
};

/** The binary run as the account, its virtual ports recorded in a folder the account may write. */
struct AccountRun
{
    AccountRun (const Account& account, std::vector<std::string> arguments)
        : captureOwned (owns (capture.folder, account.id, 0755)),
          app (std::move (arguments), account.environment (capture), {}, account.launcher())
    {
        EXPECT_TRUE (captureOwned);
    }

    CaptureFolder capture;
    const bool captureOwned;
    AppProcess app;
};

/** A /var/tmp of the test's own, empty, as on a machine where no Brellomat ran yet: whatever
    other runs on this machine left there cannot decide the case, and the case's files stay
    its own. The mount is seen by the test and the processes it starts, and goes with it. */
struct FreshSharedTemp
{
    FreshSharedTemp()
    {
        static const bool ownMounts =
            unshare (CLONE_NEWNS) == 0 && mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        mounted = ownMounts && mount ("tmpfs", "/var/tmp", "tmpfs", 0, "mode=1777") == 0;
        EXPECT_TRUE (mounted) << "no /var/tmp of the test's own: " << std::strerror (errno);
    }

    ~FreshSharedTemp()
    {
        if (mounted)
            umount ("/var/tmp");
    }

    bool mounted = false;
};

const std::string refused = "Brellomat: another Brellomat is running for this user; nothing sent\n";
} // namespace

TEST (OneInstancePerUser, AnotherAccountStartsWhileOneHoldsItsLockAndTheSameAccountIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, as CI runs it: the app is started as another account too";

    // Each holder waits over 40 s after the 120,000-byte message, holding its lock all along.
    const auto holdersImage = sysexImage ({ 9, 120000, 9 });
    const FirmwareFile holdersFile (holdersImage);
    const FirmwareFile quickFile (sysexImage ({ 9, 9 }));

    struct Case
    {
        const char* name;
        bool sameAccount; // the second start is the holder's account, else root's
        bool anotherAccountRanBefore; // root ran an update before the holder started
    };

    const Case cases[] = {
        { "another account", false, false },
        { "the same account", true, false },
        { "the same account, after another account's run", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const FreshSharedTemp sharedTemp;
        const Account holdersAccount (nobody), root (0);

        if (c.anotherAccountRanBefore)
        {
            AccountRun before (root, { "--autoupdate", "--no-window", "--outputid", "3", "--file", quickFile.path() });
            ASSERT_EQ (before.app.waitForExit (patience), std::optional<int> (0)) << before.app.state();
        }

        AccountRun holder (holdersAccount,
                           { "--autoupdate", "--no-window", "--outputid", "1", "--file", holdersFile.path() });
        ASSERT_TRUE (waitUntil ([&] { return holder.capture.messagesOf (1).size() >= 2; })) << holder.app.state();

        AccountRun second (c.sameAccount ? holdersAccount : root, { "--autoupdate", "--no-window", "--outputid", "2" });
        const auto status = second.app.waitForExit (patience);
        ASSERT_TRUE (status.has_value()) << second.app.state();

        if (c.sameAccount)
        {
            EXPECT_EQ (*status, 1);
            EXPECT_EQ (second.app.standardError(), refused);

            for (int port = 1; port <= 3; ++port)
                EXPECT_FALSE (second.capture.hasFile (port)) << "port " << port;
        }
        else
        {
            EXPECT_EQ (*status, 0) << second.app.standardError();
            EXPECT_EQ (joined (second.capture.messagesOf (2)), builtInImage());
        }

        // The holder held its lock all along, and ends as a stopped update does.
        EXPECT_TRUE (holder.app.isRunning()) << holder.app.state();
        holder.app.signal (SIGTERM);
        EXPECT_EQ (holder.app.waitForExit (patience), std::optional<int> (128 + SIGTERM)) << holder.app.state();
        EXPECT_EQ (holder.capture.messagesOf (1).size(), 2u);
    }
}

TEST (OneInstancePerUser, ALockFileThatCannotBeOpenedStopsTheStartWithAnError)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        bool onTheDisplay;
    };

    const Case cases[] = {
        { "without a window", { "--autoupdate", "--no-window", "--outputid", "2" }, false },
        { "the window", {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Account own (geteuid());
        const auto lockFile = own.runtime.file ("brellomat.lock");
        ASSERT_TRUE (lockFile.createDirectory().wasOk());

        CaptureFolder capture;
        auto environment = own.environment (capture);

        if (c.onTheDisplay)
            environment.erase ("DISPLAY"); // the test's own

        AppProcess app (c.arguments, environment);
        const auto status = app.waitForExit (patience);
        ASSERT_TRUE (status.has_value()) << app.state();

        EXPECT_EQ (*status, 1);
        EXPECT_EQ (app.standardError(), "Brellomat: error: this user's instance lock cannot be taken: the lock file " +
                                            lockFile.getFullPathName().toStdString() +
                                            " cannot be opened (Is a directory)\n");

        for (int port = 1; port <= 3; ++port)
            EXPECT_FALSE (capture.hasFile (port)) << "port " << port;
    }
}
