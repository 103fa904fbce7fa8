/*
 * Checks on real files and folders where the instance lock file is put, and how a lock on it
 * succeeds or fails. The first two tests construct an InstanceLock on a path of their own, while
 * the others only ask lockFilePlace for a path or a problem. The table-driven tests build fresh
 * temporary folders for each case, let the case's function shape them, and only then make the
 * call, since the state on disk is the input. Cases that change a folder's owner run only as root.
 */
#include "app/InstanceLock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using State = InstanceLock::State;

constexpr uid_t otherUser = 65534; // nobody

struct Mode
{
    uid_t owner;
    mode_t permissions;
};

// Reads the path itself with lstat, so a link would show its own mode and not its target's.
Mode modeOf (const juce::String& path)
{
    // Zeroed because EXPECT_EQ lets the function go on: after a failed lstat the result is owner 0
    // and mode 0, not leftover stack bytes.
    struct stat info = {};
    EXPECT_EQ (lstat (path.toRawUTF8(), &info), 0) << path;
    // The mask drops the file type but keeps setuid, setgid and sticky: a folder's 040700 becomes
    // 0700, while 041700 would become 01700 and fail a comparison with 0700.
    return { info.st_uid, info.st_mode & 07777 };
}

// chmod sets the bits exactly, whatever the umask. A failed ASSERT leaves only this helper: the
// failure is recorded, but the calling test goes on.
void setMode (const juce::File& file, mode_t permissions)
{
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), permissions), 0) << file.getFullPathName();
}

void giveToOtherUser (const juce::File& file)
{
    ASSERT_EQ (chown (file.getFullPathName().toRawUTF8(), otherUser, otherUser), 0) << file.getFullPathName();
}

void link (const juce::File& target, const juce::File& link)
{
    // The false means nothing already at the link's path is overwritten; the helper fails instead.
    ASSERT_TRUE (target.createSymbolicLink (link, false)) << link.getFullPathName();
}

// Giving a folder to another user needs root, as CI runs the tests; elsewhere the case is
// left out, and says so.
bool skippedWithoutRoot (const char* name, bool needsRoot)
{
    if (!needsRoot || geteuid() == 0)
        return false;

    // Printed by hand because GTEST_SKIP would leave the whole test, and with it the cases still
    // to come in the table.
    std::printf ("[ skipped  ] %s: giving a folder to another user needs root\n", name);
    return true;
}

// A runtime folder and a home folder of the test's own, beside each other.
struct UserFolders
{
    UserFolders()
    {
        EXPECT_TRUE (runtime.createDirectory().wasOk());
        EXPECT_TRUE (home.createDirectory().wasOk());
    }

    // Must stay declared before runtime and home: members are initialised in this order, and both
    // paths are made from it.
    TempFolder folder;
    juce::File runtime = folder.file ("runtime");
    juce::File home = folder.file ("home");

    juce::String homeLockFolder() const { return home.getFullPathName() + "/.cache/brellomat"; }
};
} // namespace

TEST (InstanceLock, TheLockFileIsTheUsersAlone)
{
    TempFolder folder;
    const auto path = folder.file ("brellomat.lock").getFullPathName();
    const InstanceLock lock (path);

    // An ASSERT, as the mode below says nothing unless this lock made and took the file.
    ASSERT_EQ (lock.getState(), State::taken) << lock.getProblem();
    EXPECT_EQ (modeOf (path).permissions, 0600u);
}

TEST (InstanceLock, ALockFileThatCannotBeOpenedIsAnErrorNeitherHeldNorTaken)
{
    struct Case
    {
        const char* name;
        const char* lockPath; // in the test's folder
        std::function<void (const TempFolder&)> prepare;
        const char* reason;
    };

    // The reasons are the system's own error texts as glibc words them in English. The one for the
    // link is ELOOP, which open gives when told not to follow a link.
    const Case cases[] = {
        { "a folder in its place", "brellomat.lock",
          [] (const TempFolder& f) { EXPECT_TRUE (f.file ("brellomat.lock").createDirectory().wasOk()); },
          "Is a directory" },
        // Whoever could place the link would choose the file locked, or block the user.
        { "a link in its place", "brellomat.lock",
          [] (const TempFolder& f)
          {
              // The target exists, so the open cannot be failing over a dangling link.
              EXPECT_TRUE (f.file ("elsewhere").create().wasOk());
              link (f.file ("elsewhere"), f.file ("brellomat.lock"));
          },
          "Too many levels of symbolic links" },
        { "its folder missing", "missing/brellomat.lock", [] (const TempFolder&) {}, "No such file or directory" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        c.prepare (folder);
        const auto path = folder.file (c.lockPath).getFullPathName();

        const InstanceLock lock (path);

        EXPECT_EQ (lock.getState(), State::failed);
        EXPECT_EQ (lock.getProblem(), "the lock file " + path + " cannot be opened (" + c.reason + ")");

        // Not locked through the link either: its target is as free as before.
        if (folder.file ("elsewhere").exists())
        {
            // Tried while the failed lock is still alive. The temporary lock is released at the
            // end of this statement.
            EXPECT_EQ (InstanceLock (folder.file ("elsewhere").getFullPathName()).getState(), State::taken);
        }
    }
}

TEST (InstanceLock, IsInTheRuntimeFolderOnlyWhenThatIsTheUsersAloneElseInTheHomeFolder)
{
    struct Case
    {
        const char* name;
        std::function<juce::String (const UserFolders&)> runtimeFolder; // XDG_RUNTIME_DIR, or empty for none
        bool inRuntimeFolder;
        bool needsRoot = false; // to give a folder to another user
    };

    // Returns a function and not a path, because the case's folders do not exist yet when the
    // table is built.
    const auto runtimeWithMode = [] (mode_t permissions)
    {
        return [permissions] (const UserFolders& f)
        {
            setMode (f.runtime, permissions);
            return f.runtime.getFullPathName();
        };
    };

    const Case cases[] = {
        { "the user's own, 0700", runtimeWithMode (0700), true },
        { "the user's own, 0700, named in UTF-8",
          [] (const UserFolders& f)
          {
              const auto named = f.folder.file (juce::CharPointer_UTF8 ("kj\xc3\xb8ring"));
              EXPECT_TRUE (named.createDirectory().wasOk());
              setMode (named, 0700);
              return named.getFullPathName();
          },
          true },
        { "others may enter, 0711", runtimeWithMode (0711), false },
        { "others may write, 0777", runtimeWithMode (0777), false },
        { "another user's, 0700",
          [] (const UserFolders& f)
          {
              // The mode is right, so the owner alone can rule this folder out.
              setMode (f.runtime, 0700);
              giveToOtherUser (f.runtime);
              return f.runtime.getFullPathName();
          },
          false, true },
        { "a link to a folder of the user's own",
          [] (const UserFolders& f)
          {
              // The target would qualify if named directly, so only the link can be what sends the
              // lock to the home folder.
              setMode (f.runtime, 0700);
              link (f.runtime, f.folder.file ("runtime-link"));
              return f.folder.file ("runtime-link").getFullPathName();
          },
          false },
        { "not a folder",
          [] (const UserFolders& f)
          {
              EXPECT_TRUE (f.folder.file ("a-file").create().wasOk());
              setMode (f.folder.file ("a-file"), 0600);
              return f.folder.file ("a-file").getFullPathName();
          },
          false },
        { "missing", [] (const UserFolders& f) { return f.folder.file ("missing").getFullPathName(); }, false },
        { "not set", [] (const UserFolders&) { return juce::String(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (skippedWithoutRoot (c.name, c.needsRoot))
            continue;

        // New for each case, so a mode, owner or .cache folder left by one case cannot decide the
        // next.
        const UserFolders folders;
        const auto runtime = c.runtimeFolder (folders);
        // An empty string becomes a null pointer, which is what getenv gives for a variable that
        // is not set. The String runtime has to outlive the call, as it owns the characters
        // passed.
        const auto place = lockFilePlace (runtime.isEmpty() ? nullptr : runtime.toRawUTF8(),
                                          folders.home.getFullPathName().toRawUTF8());

        // Falling back to the home folder is not reported as a problem, even when a runtime folder
        // was named and turned down.
        EXPECT_EQ (place.problem, "");

        if (c.inRuntimeFolder)
        {
            EXPECT_EQ (place.path, runtime + "/brellomat.lock");
            EXPECT_FALSE (folders.home.getChildFile (".cache").exists()) << "the home folder was changed";
            continue;
        }

        EXPECT_EQ (place.path, folders.homeLockFolder() + "/instance.lock");

        // The home folder starts empty, so both levels were made by the call and each must be
        // closed to others.
        for (const auto& made : { folders.home.getFullPathName() + "/.cache", folders.homeLockFolder() })
        {
            const auto mode = modeOf (made);
            EXPECT_EQ (mode.owner, geteuid()) << made;
            EXPECT_EQ (mode.permissions, 0700u) << made;
        }
    }
}

// Root with a user's HOME (su, sudo -E) and no runtime folder of its own makes nothing in the
// user's home, where a root-owned folder would stop the user's own later starts: it takes its
// own home, as the system lists it.
TEST (InstanceLock, AHomeOfAnotherAccountIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a home of another account's needs root to set up";

    const UserFolders folders;
    // Root can still write here, so a place elsewhere comes from looking at the owner, not from a
    // failed attempt to make the folder.
    giveToOtherUser (folders.home);
    const auto place = lockFilePlace (nullptr, folders.home.getFullPathName().toRawUTF8());

    // Looked up after the call, since getpwuid returns static storage that a later lookup may
    // overwrite.
    const auto* own = getpwuid (geteuid());
    ASSERT_NE (own, nullptr);
    // This is the real home of the account running the test, not a temporary one: a brellomat
    // folder already there with another mode would make the test fail.
    EXPECT_EQ (place.path, juce::String (own->pw_dir) + "/.cache/brellomat/instance.lock") << place.problem;
    EXPECT_FALSE (folders.home.getChildFile (".cache").exists());
}

TEST (InstanceLock, AHomeLockFolderThatIsNotTheUsersAloneIsAnError)
{
    struct Case
    {
        const char* name;
        std::function<void (const UserFolders&)> prepare;
        std::function<juce::String (const UserFolders&)> problem;
        bool needsRoot = false;
    };

    // Makes the folder ahead of the call, so that lockFilePlace meets an existing one and has to
    // judge it.
    const auto lockFolder = [] (const UserFolders& f)
    {
        const auto folder = f.home.getChildFile (".cache").getChildFile ("brellomat");
        EXPECT_TRUE (folder.createDirectory().wasOk());
        return folder;
    };

    const auto notAlone = [] (const UserFolders& f)
    {
        return "the folder " + f.homeLockFolder() +
               " is not this user's alone (it must be a folder owned by the user, mode 0700)";
    };

    const Case cases[] = {
        { "others may enter it", [=] (const UserFolders& f) { setMode (lockFolder (f), 0755); }, notAlone },
        { "another user's, 0700",
          [=] (const UserFolders& f)
          {
              const auto folder = lockFolder (f);
              setMode (folder, 0700);
              giveToOtherUser (folder);
          },
          notAlone, true },
        { "a link to a folder of the user's own",
          [] (const UserFolders& f)
          {
              // Only the parent is made, as the link itself has to take the name brellomat.
              EXPECT_TRUE (f.home.getChildFile (".cache").createDirectory().wasOk());
              setMode (f.runtime, 0700);
              link (f.runtime, f.home.getChildFile (".cache").getChildFile ("brellomat"));
          },
          notAlone },
        { "no home folder", [] (const UserFolders& f) { EXPECT_TRUE (f.home.deleteRecursively()); },
          [] (const UserFolders& f)
          { return "the folder " + f.home.getFullPathName() + "/.cache cannot be made (No such file or directory)"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (skippedWithoutRoot (c.name, c.needsRoot))
            continue;

        const UserFolders folders;
        c.prepare (folders);
        // With no runtime folder given, the home folder is the only candidate, and a fault there
        // leaves nothing to fall back on.
        const auto place = lockFilePlace (nullptr, folders.home.getFullPathName().toRawUTF8());

        EXPECT_EQ (place.path, "");
        // The expected text is built from paths alone, so it also works for the case that has
        // deleted the home folder.
        EXPECT_EQ (place.problem, c.problem (folders));
    }
}
