#include "RecordFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String errorText (int error)
{
    return juce::String (std::strerror (error));
}

/** The folder without symbolic links, so that a link's relative target is read from where
    the kernel reads it; the folder as it is when it cannot be resolved. */
juce::File realFolder (const juce::File& folder)
{
    char resolved[PATH_MAX];
    return realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::File (resolved) : folder;
}

/** Where a link's text leads from the folder the link is in, as the kernel follows it: every
    folder on the way resolved by the system (a ".." after a linked folder goes up from where
    that link leads, not back in the text), the last name kept, as it may be a link itself or
    not be there yet. */
juce::File linkTarget (const juce::File& linkFolder, const std::string& linkText)
{
    const auto path = linkText.front() == '/' ? linkText : linkFolder.getFullPathName().toStdString() + "/" + linkText;
    const auto slash = path.rfind ('/');
    const auto folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
    const auto name = path.substr (slash + 1);
    char resolved[PATH_MAX];

    if (name.empty() || name == "." || name == "..")
        return juce::File (realpath (path.c_str(), resolved) != nullptr ? juce::String (resolved) : juce::String (path));

    if (realpath (folder.c_str(), resolved) == nullptr)
        return juce::File (juce::String (path)); // a folder that is not there: the write says so

    return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (juce::String::fromUTF8 (name.c_str()));
}

/** Where a path's links lead, followed one by one as the kernel would follow them; and why a
    link on the way is not followed, if one is not (then the walk stops at it).

    In a folder that anyone may write to and only owners may rename in (sticky, as /tmp), a
    link that belongs neither to this account nor to the folder's owner may have been planted
    there to turn the record onto a file of its maker's choosing: the kernel refuses to follow
    such a link when fs.protected_symlinks is on, and so does this, whatever the setting. */
struct LinkWalk
{
    juce::File target; // the path itself when it is no link
    juce::String refusal; // "" when every link on the way may be followed
};

LinkWalk walkLinks (const juce::File& file)
{
    LinkWalk walk { file, {} };

    for (int links = 0; links < 40; ++links) // the kernel gives up after as many (ELOOP)
    {
        const auto& at = walk.target;
        struct stat link = {};

        if (lstat (at.getFullPathName().toRawUTF8(), &link) != 0 || !S_ISLNK (link.st_mode))
            break;

        const auto folder = realFolder (at.getParentDirectory());
        struct stat folderStatus = {};

        if (stat (folder.getFullPathName().toRawUTF8(), &folderStatus) == 0 && (folderStatus.st_mode & S_ISVTX) != 0 &&
            (folderStatus.st_mode & S_IWOTH) != 0 && link.st_uid != geteuid() && link.st_uid != folderStatus.st_uid)
        {
            walk.refusal = at.getFullPathName() + " is a link that another account (uid " + juce::String (link.st_uid) +
                           ") made in " + folder.getFullPathName() + ", which anyone may write to (sticky): not followed";
            break;
        }

        char linkText[PATH_MAX];
        const auto length = readlink (at.getFullPathName().toRawUTF8(), linkText, sizeof (linkText));

        if (length <= 0 || (size_t) length == sizeof (linkText))
            break;

        walk.target = linkTarget (folder, std::string (linkText, (size_t) length));
    }

    return walk;
}

/** The file the record replaces or makes at the end of the path's links, so that a link stays
    a link. */
juce::File finalTarget (const juce::File& file)
{
    return walkLinks (file).target;
}

juce::String whyLinkNotFollowed (const juce::File& file)
{
    return walkLinks (file).refusal;
}

juce::String writeWhole (int fd, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    auto size = text.getNumBytesAsUTF8();

    while (size > 0)
    {
        const auto written = ::write (fd, data, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return written < 0 ? errorText (errno) : juce::String ("the write failed");

        data += written;
        size -= (size_t) written;
    }

    return {};
}

/** The rename is on the disk only once its folder is: a crash after it could otherwise leave
    the old record, or none, under the name. */
juce::String syncFolder (const juce::File& folder)
{
    const auto fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return "its folder could not be opened to flush it (" + errorText (errno) + ")";

    // Some file systems flush their folders by themselves and refuse to be asked (EINVAL).
    const auto synced = fsync (fd) == 0 || errno == EINVAL;
    const auto error = errno;
    close (fd);
    return synced ? juce::String() : "its folder could not be flushed to the disk (" + errorText (error) + ")";
}

/** Writes the text to a temporary file beside the target, flushed, then renames it over the
    target: the name holds the old record or the new one, never a part of either. A file
    replaced keeps its permissions, as an editor's save does. */
juce::Result replaceWhole (const juce::File& target, const juce::String& text, std::optional<mode_t> keptMode)
{
    const auto temporary = temporaryRecordBeside (target).getFullPathName().toStdString();
    const auto* temporaryPath = temporary.c_str();
    const auto fd = open (temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (fd < 0)
        return juce::Result::fail (errorText (errno));

    juce::String problem;

    if (keptMode && fchmod (fd, *keptMode & 0777) != 0)
        problem = errorText (errno);

    if (problem.isEmpty())
        problem = writeWhole (fd, text);

    if (problem.isEmpty() && fsync (fd) != 0)
        problem = errorText (errno);

    if (close (fd) != 0 && problem.isEmpty())
        problem = errorText (errno);

    if (problem.isEmpty() && rename (temporaryPath, target.getFullPathName().toRawUTF8()) != 0)
        problem = errorText (errno);

    if (problem.isNotEmpty())
    {
        unlink (temporaryPath);
        return juce::Result::fail (problem);
    }

    const auto unsynced = syncFolder (target.getParentDirectory());
    return unsynced.isEmpty() ? juce::Result::ok() : juce::Result::fail (unsynced);
}

/** A terminal, a character device or a pipe takes the record as it is: replacing it with a
    file would take it from everyone else who uses it. */
juce::Result writeThrough (int fd, const juce::String& text)
{
    // Opened without blocking; the record itself may wait for a slow reader.
    const auto flags = fcntl (fd, F_GETFL);
    auto problem = flags < 0 || fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errorText (errno) : juce::String();

    if (problem.isEmpty())
        problem = writeWhole (fd, text);

    if (close (fd) != 0 && problem.isEmpty())
        problem = errorText (errno);

    return problem.isEmpty() ? juce::Result::ok() : juce::Result::fail (problem);
}
} // namespace

juce::Result writeRecordFile (const juce::File& file, const juce::String& text)
{
    const auto path = file.getFullPathName().toStdString();

    if (const auto why = whyLinkNotFollowed (file); why.isNotEmpty())
        return juce::Result::fail (why);

    // Opened without blocking, as a FIFO without a reader would hold the open for good, and
    // what was opened decides, not a look before it: the path may have changed since.
    const auto fd = open (path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        const auto error = errno;

        if (error == ENOENT)
            return replaceWhole (finalTarget (file), text, std::nullopt);

        if (error == ENXIO)
            return juce::Result::fail ("nobody reads it (a FIFO without a reader)");

        // A regular file that this process may not write is still replaced: that is up to
        // its folder's permissions, not its own.
        struct stat status = {};

        if (stat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode))
            return replaceWhole (finalTarget (file), text, status.st_mode);

        return juce::Result::fail (errorText (error));
    }

    struct stat opened = {};

    if (fstat (fd, &opened) != 0)
    {
        const auto error = errno;
        close (fd);
        return juce::Result::fail (errorText (error));
    }

    if (!S_ISREG (opened.st_mode))
        return writeThrough (fd, text);

    close (fd);
    return replaceWhole (finalTarget (file), text, opened.st_mode);
}

namespace
{
bool standardOutputClosed = false; // set by main before any other thread exists

/** Whether the path leads to the same open file as standard output. */
bool isStandardOutput (const struct stat& status)
{
    struct stat output = {};
    return fstat (STDOUT_FILENO, &output) == 0 && output.st_dev == status.st_dev && output.st_ino == status.st_ino;
}
} // namespace

bool isRecordStream (const juce::File& file)
{
    struct stat status = {};
    return stat (file.getFullPathName().toRawUTF8(), &status) == 0 && !S_ISREG (status.st_mode) &&
           !S_ISDIR (status.st_mode);
}

void noteStandardOutputClosed()
{
    standardOutputClosed = true;
}

juce::String whyRecordFileNotWritable (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat status = {};
    const auto exists = stat (path.c_str(), &status) == 0;

    if (const auto why = whyLinkNotFollowed (file); why.isNotEmpty())
        return why;

    if (exists && standardOutputClosed && isStandardOutput (status))
        return "it is standard output, which is closed (>&-): nothing would read it";

    if (exists && !S_ISREG (status.st_mode))
    {
        if (faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return "it cannot be written (" + errorText (errno) + ")";

        return {};
    }

    const auto target = finalTarget (file);
    const auto folder = target.getParentDirectory();

    if (!folder.isDirectory())
        return "its folder " + folder.getFullPathName() + " does not exist";

    const auto temporary = temporaryRecordBeside (target).getFullPathName().toStdString();
    const auto fd = open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return "no file can be made in its folder (" + errorText (errno) + ")";

    close (fd);
    unlink (temporary.c_str());

    // In a sticky folder (/tmp) only the file's owner, or the folder's, may rename over it.
    struct stat folderStatus = {};

    if (exists && stat (folder.getFullPathName().toRawUTF8(), &folderStatus) == 0 &&
        (folderStatus.st_mode & S_ISVTX) != 0 && status.st_uid != geteuid() && folderStatus.st_uid != geteuid())
        return "the file there belongs to another account (uid " + juce::String (status.st_uid) +
               ") and its folder lets only the file's owner replace it (sticky)";

    return {};
}
