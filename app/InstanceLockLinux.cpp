#include "InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

struct InstanceLock::Hold
{
    explicit Hold (int openFile)
        : fd (openFile)
    {
    }
    ~Hold() { close (fd); } // closing the last descriptor of the file lets go of its lock

    const int fd;
};

namespace
{
// A folder of this user's that no other user can enter, let alone write into. A link is
// not taken: whoever owns the link's folder could point it elsewhere.
bool isPrivateFolder (const juce::String& path)
{
    struct stat info = {};

    return lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

// Paths and the system's texts are UTF-8.
juce::String fromUtf8 (const char* text)
{
    return text != nullptr ? juce::String (juce::CharPointer_UTF8 (text)) : juce::String();
}

juce::String systemError (int error)
{
    return fromUtf8 (std::strerror (error));
}

juce::String homeFolder (const char* home)
{
    // A HOME that is another account's (root under su or sudo -E keeps the user's) is not
    // this account's to make folders in: it takes its own home instead, as the system lists it.
    struct stat info = {};

    if (home != nullptr && *home != 0 && (stat (home, &info) != 0 || info.st_uid == geteuid()))
        return fromUtf8 (home);

    if (const auto* entry = getpwuid (geteuid()); entry != nullptr)
        return fromUtf8 (entry->pw_dir);

    return {};
}

// Makes the folder (mode 0700) unless it is there; an error's text, or empty.
juce::String makeFolder (const juce::String& path)
{
    if (mkdir (path.toRawUTF8(), 0700) == 0 || errno == EEXIST)
        return {};

    const auto error = errno;
    return "the folder " + path + " cannot be made (" + systemError (error) + ")";
}
} // namespace

LockFilePlace lockFilePlace (const char* runtimeDir, const char* home)
{
    if (const auto runtime = fromUtf8 (runtimeDir); runtime.isNotEmpty() && isPrivateFolder (runtime))
        return { runtime + "/brellomat.lock", {} };

    const auto homePath = homeFolder (home);

    if (homePath.isEmpty())
        return { {}, "this user has no home folder for the lock file (HOME is not set)" };

    const auto cache = homePath + "/.cache";
    const auto folder = cache + "/brellomat";

    for (const auto& path : { cache, folder })
        if (const auto problem = makeFolder (path); problem.isNotEmpty())
            return { {}, problem };

    if (!isPrivateFolder (folder))
        return {
            {}, "the folder " + folder + " is not this user's alone (it must be a folder owned by the user, mode 0700)"
        };

    return { folder + "/instance.lock", {} };
}

InstanceLock::InstanceLock (const juce::String& name)
{
    // No link followed: a link in the lock's place is an error, not a way to another file.
    const auto fd = open (name.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
    {
        const auto error = errno;
        problem = "the lock file " + name + " cannot be opened (" + systemError (error) + ")";
        return;
    }

    auto opened = std::make_unique<Hold> (fd);
    int error = 0;

    do
        error = flock (fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    while (error == EINTR);

    if (error == 0)
    {
        hold = std::move (opened);
        state = State::taken;
    }
    else if (error == EWOULDBLOCK)
    {
        state = State::held;
    }
    else
    {
        problem = "the lock file " + name + " cannot be locked (" + systemError (error) + ")";
    }
}

std::unique_ptr<InstanceLock> InstanceLock::takeThisUsers()
{
    const auto place = lockFilePlace (std::getenv ("XDG_RUNTIME_DIR"), std::getenv ("HOME"));

    if (place.path.isEmpty())
        return std::unique_ptr<InstanceLock> (new InstanceLock (State::failed, place.problem));

    return std::make_unique<InstanceLock> (place.path);
}

InstanceLock::InstanceLock (State stateToReport, juce::String why)
    : state (stateToReport),
      problem (std::move (why))
{
}

InstanceLock::~InstanceLock() = default;
