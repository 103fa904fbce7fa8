#include "core/UpdateRecord.h"
#include "support/PseudoTerminal.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A folder no file can be made in, even by root: the kernel's /proc.
TEST (UpdateRecord, AFolderThatTakesNoFileIsToldBeforeAndAfter)
{
    const juce::File file ("/proc/brellomat-record.json");
    const auto why = UpdateRecord::whyNotWritable (file);

    EXPECT_TRUE (why.startsWith ("no file can be made in its folder (")) << why;

    UpdateRecord record;
    const auto written = record.writeTo (file);
    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().isNotEmpty());
    EXPECT_FALSE (file.exists());
}

namespace
{
UpdateRecord oneRecord()
{
    UpdateRecord record;
    record.form = "without a window";
    record.startedAt = 1709210096789;
    record.exitStatus = 0;
    return record;
}

juce::String recordText (const UpdateRecord& record)
{
    return record.toJson().replace ("\r\n", "\n") + "\n";
}

/** The kind of thing at the path itself, not following a link: S_IFREG, S_IFLNK, … (0: none). */
mode_t kindAt (const juce::File& file)
{
    struct stat status = {};
    return lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

mode_t permissionsOf (const juce::File& file)
{
    struct stat status = {};
    return stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

void makeLink (const juce::String& target, const juce::File& link)
{
    ASSERT_EQ (symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

/** Everything written to a pipe until its writers are gone. */
std::string readToEnd (int fd)
{
    fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    std::string text;
    char buffer[4096];

    for (ssize_t n; (n = read (fd, buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (size_t) n);

    return text;
}
} // namespace

// Each kind of path --report may name, what it holds after the record was written there, and
// what the kind of thing at the path itself is then: a file is replaced whole, a link stays a
// link, a terminal or a pipe takes the record and stays what it is.
TEST (UpdateRecord, WritesEachKindOfPathAndReplacesOnlyAFile)
{
    TempFolder folder;
    const auto record = oneRecord();
    const auto text = recordText (record);

    // The terminal and the FIFO's reader are held open for the whole test.
    PseudoTerminal terminal;
    const auto fifo = folder.file ("fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto fifoReader = open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (fifoReader, 0);

    struct Case
    {
        const char* what;
        std::function<juce::File()> setUp; // makes the path, gives it
        mode_t kindAfter; // of the path itself
        std::function<std::string()> received; // where the record went
        mode_t permissionsAfter; // of the file written; 0: not checked
    };

    const auto fileIn = [&] (const char* name)
    { return [&, name] { return folder.file (name).loadFileAsString().toStdString(); }; };

    const Case cases[] = {
        { "a new file", [&] { return folder.file ("new.json"); }, S_IFREG, fileIn ("new.json"), 0 },
        { "a file of an earlier run, its mode kept",
          [&]
          {
              const auto file = folder.file ("old.json");
              file.replaceWithText ("the record of an earlier run");
              chmod (file.getFullPathName().toRawUTF8(), 0640);
              return file;
          },
          S_IFREG, fileIn ("old.json"), 0640 },
        { "a link to a file in another folder",
          [&]
          {
              folder.file ("records").createDirectory();
              folder.file ("records/linked.json").replaceWithText ("the record of an earlier run");
              makeLink ("records/linked.json", folder.file ("link.json"));
              return folder.file ("link.json");
          },
          S_IFLNK, fileIn ("records/linked.json"), 0 },
        { "a link to a link to a file not there yet",
          [&]
          {
              makeLink (folder.file ("dangling-target.json").getFullPathName(), folder.file ("dangling.json"));
              makeLink ("dangling.json", folder.file ("dangling-2.json"));
              return folder.file ("dangling-2.json");
          },
          S_IFLNK, fileIn ("dangling-target.json"), 0 },
        { "a link whose text goes up from a linked folder, read as the kernel reads it",
          [&]
          {
              // sub leads to elsewhere/inner: sub/.. is elsewhere, not this folder.
              folder.file ("elsewhere/inner").createDirectory();
              folder.file ("elsewhere/target.json").replaceWithText ("the record of an earlier run");
              folder.file ("target.json").replaceWithText ("an unrelated file");
              makeLink ("elsewhere/inner", folder.file ("sub"));
              makeLink ("sub/../target.json", folder.file ("up.json"));
              return folder.file ("up.json");
          },
          S_IFLNK, fileIn ("elsewhere/target.json"), 0 },
        { "a terminal", [&] { return juce::File (terminal.path()); }, S_IFCHR,
          [&]
          {
              const auto expected = juce::String (text).replace ("\n", "\r\n").toStdString();

              while (terminal.received().size() < expected.size())
                  std::this_thread::sleep_for (std::chrono::milliseconds (10));

              return juce::String (terminal.received()).replace ("\r\n", "\n").toStdString();
          },
          0 },
        { "a FIFO with a reader", [&] { return fifo; }, S_IFIFO, [&] { return readToEnd (fifoReader); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = c.setUp();

        EXPECT_EQ (UpdateRecord::whyNotWritable (path), juce::String());
        const auto written = record.writeTo (path);
        EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();

        if (written.failed())
            continue;

        EXPECT_EQ (kindAt (path), c.kindAfter);
        EXPECT_EQ (c.received(), text.toStdString());

        if (c.permissionsAfter != 0)
        {
            EXPECT_EQ (permissionsOf (path), c.permissionsAfter);
        }
    }

    close (fifoReader);
    EXPECT_EQ (folder.file ("target.json").loadFileAsString(), "an unrelated file");

    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.folder, true, ".*.tmp", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
        left.add (entry.getFile().getFullPathName());

    EXPECT_TRUE (left.isEmpty()) << "temporary files left: " << left.joinIntoString (" ");
}

// A FIFO nobody reads would hold an open that waits for a reader for good: the record fails,
// saying so, and the FIFO stays.
TEST (UpdateRecord, AFifoWithoutAReaderFailsAtOnceAndStays)
{
    TempFolder folder;
    const auto fifo = folder.file ("fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto written = oneRecord().writeTo (fifo);

    EXPECT_TRUE (written.failed());
    EXPECT_EQ (written.getErrorMessage(), "nobody reads it (a FIFO without a reader)");
    EXPECT_EQ (kindAt (fifo), (mode_t) S_IFIFO);
}

// The paths the record must not take, refused before anything is sent, each left as it was.
TEST (UpdateRecord, RefusesTheFirmwareFileByAnyPath)
{
    TempFolder folder;
    const auto image = folder.file ("image.syx");
    ASSERT_TRUE (image.replaceWithText ("F0 the image F7"));
    makeLink ("image.syx", folder.file ("image-link.syx"));
    folder.file ("sub").createDirectory();

    struct Case
    {
        juce::File report;
        juce::String firmwareFileName; // as --file gives it
    };

    const Case cases[] = {
        { image, image.getFullPathName() },
        { folder.file ("image-link.syx"), image.getFullPathName() },
        { image, folder.file ("image-link.syx").getFullPathName() },
        { image, folder.file ("sub/../image.syx").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (UpdateRecord::whyNotWritable (c.report, c.firmwareFileName),
                   "it is the firmware file that --file sends")
            << c.report.getFullPathName() << " and " << c.firmwareFileName;
        EXPECT_EQ (image.loadFileAsString(), "F0 the image F7");
    }

    // Another file, or a firmware file not there, is no reason.
    EXPECT_EQ (UpdateRecord::whyNotWritable (folder.file ("record.json"), image.getFullPathName()), juce::String());
    EXPECT_EQ (UpdateRecord::whyNotWritable (image, folder.file ("missing.syx").getFullPathName()), juce::String());
}

// In a sticky folder (/tmp) the final rename over another account's file fails: found before.
TEST (UpdateRecord, RefusesAnotherAccountsFileInAStickyFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another account needs root";

    TempFolder folder;
    const auto sticky = folder.file ("sticky");
    ASSERT_TRUE (sticky.createDirectory());
    const auto path = sticky.getFullPathName().toStdString();
    ASSERT_EQ (chmod (path.c_str(), 01777), 0);
    ASSERT_EQ (chown (path.c_str(), 65533, 65533), 0); // a folder this process does not own

    const auto theirs = sticky.getChildFile ("record.json");
    ASSERT_TRUE (theirs.replaceWithText ("their record"));
    ASSERT_EQ (chown (theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    const auto mine = sticky.getChildFile ("mine.json");
    ASSERT_TRUE (mine.replaceWithText ("my record"));

    EXPECT_EQ (UpdateRecord::whyNotWritable (theirs),
               "the file there belongs to another account (uid 65534) and its folder lets only the file's owner "
               "replace it (sticky)");
    EXPECT_EQ (UpdateRecord::whyNotWritable (mine), juce::String());
    EXPECT_EQ (UpdateRecord::whyNotWritable (sticky.getChildFile ("new.json")), juce::String());

    // A link another account made there is not followed, whatever fs.protected_symlinks says:
    // it could turn the record onto any file root may write. Ours, or the folder owner's, is.
    const auto victim = folder.file ("victim.conf");
    ASSERT_TRUE (victim.replaceWithText ("a file of the link maker's choosing"));
    const auto planted = sticky.getChildFile ("planted.json");
    makeLink (victim.getFullPathName(), planted);
    ASSERT_EQ (lchown (planted.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    const auto refusal = planted.getFullPathName() + " is a link that another account (uid 65534) made in " +
                         sticky.getFullPathName() + ", which anyone may write to (sticky): not followed";

    EXPECT_EQ (UpdateRecord::whyNotWritable (planted), refusal);
    EXPECT_EQ (oneRecord().writeTo (planted).getErrorMessage(), refusal);
    EXPECT_EQ (victim.loadFileAsString(), "a file of the link maker's choosing");

    for (const uid_t owner : { (uid_t) 0, (uid_t) 65533 })
    {
        ASSERT_EQ (lchown (planted.getFullPathName().toRawUTF8(), owner, owner), 0);
        EXPECT_EQ (UpdateRecord::whyNotWritable (planted), juce::String()) << owner;
    }

    ASSERT_EQ (lchown (planted.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    // Without the sticky bit the folder's write permission alone decides.
    ASSERT_EQ (chmod (path.c_str(), 0777), 0);
    EXPECT_EQ (UpdateRecord::whyNotWritable (theirs), juce::String());
    EXPECT_EQ (theirs.loadFileAsString(), "their record");
}
