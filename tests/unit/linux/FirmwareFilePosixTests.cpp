#include "core/Alerts.h"
#include "firmware/FirmwareFormFileClass.h"
#include "firmware/SysexImageCheck.h"
#include "support/FirmwareFileChecks.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Image files that only Linux has: FIFOs, devices, permissions that root is held to, sparse
// files. Built where they apply (tests/CMakeLists.txt).

namespace
{
/** While it lives, the calling thread is held to file permissions even as root: the
    capabilities that let root read anything leave its effective set. They stay permitted,
    so they can come back; capabilities belong to a thread, not to the process. */
struct PermissionsHonoured
{
    PermissionsHonoured()
    {
        if (syscall (SYS_capget, &header, saved) == 0)
        {
            __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
            reduced[0].effective &= ~(CAP_TO_MASK (CAP_DAC_OVERRIDE) | CAP_TO_MASK (CAP_DAC_READ_SEARCH));
            dropped = syscall (SYS_capset, &header, reduced) == 0;
        }
    }

    ~PermissionsHonoured()
    {
        if (dropped)
            syscall (SYS_capset, &header, saved);
    }

    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool dropped = false;
};
} // namespace

TEST (FirmwareFile, FileThatIsNotARegularFileRaisesAnAlertThatSaysWhy)
{
    TempFolder temp;
    const auto fifo = temp.folder.getChildFile ("pipe.syx");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto linkToDevice = temp.folder.getChildFile ("zero.syx");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToDevice, false));

    // Held open for writing, so that a loader that opens the FIFO gets on instead of waiting
    // for a writer forever.
    const int writer = open (fifo.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK);
    ASSERT_GE (writer, 0);

    struct Case
    {
        juce::File file;
        const char* titleEnd;
        juce::String message;
    };

    const Case cases[] = {
        { fifo, " could not be read", builtInInstead ("it is not a regular file and cannot be read") },
        { juce::File ("/dev/zero"), " could not be read",
          builtInInstead ("it is not a regular file and cannot be read") },
        { linkToDevice, " could not be read", builtInInstead ("it is not a regular file and cannot be read") },
    };

    for (const auto& c : cases)
    {
        const auto name = c.file.getFullPathName();
        AlertLog log;
        FirmwareFormFileClass image (name);

        expectRefusedWithAlert (image, log, "File " + name + c.titleEnd, c.message);
    }

    close (writer);
}

TEST (FirmwareFile, UnreadableFileRaisesTheCouldNotBeReadAlert)
{
    TempFolder temp;
    const auto locked = temp.folder.getChildFile ("locked.syx");
    ASSERT_TRUE (locked.replaceWithData (smallFile.data(), smallFile.size()));
    ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    // A file that is there, in a folder whose entries may not be looked up.
    const auto closedFolder = temp.folder.getChildFile ("closed");
    ASSERT_TRUE (closedFolder.createDirectory());
    const auto hidden = closedFolder.getChildFile ("fw.syx");
    ASSERT_TRUE (hidden.replaceWithData (smallFile.data(), smallFile.size()));
    ASSERT_EQ (chmod (closedFolder.getFullPathName().toRawUTF8(), 0), 0);

    PermissionsHonoured permissionsHonoured;

    if (locked.createInputStream() != nullptr || hidden.createInputStream() != nullptr)
        GTEST_SKIP() << "this process reads files whatever their permissions and cannot give that up";

    for (const auto& file : { locked, hidden })
    {
        const auto name = file.getFullPathName();
        AlertLog log;
        FirmwareFormFileClass image (name);

        expectRefusedWithAlert (image, log, "File " + name + " could not be read",
                                builtInInstead ("it could not be read"));
    }

    chmod (closedFolder.getFullPathName().toRawUTF8(), 0755); // so that the folder can be removed
}

TEST (FirmwareFile, FileOf4GiBOrMoreIsRefusedWithAnAlert)
{
    TempFolder temp;
    const auto huge = temp.folder.getChildFile ("huge.syx");

    // Sparse: no disk space is used.
    ASSERT_TRUE (huge.create());
    ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), FirmwareFormFileClass::tooLarge + 5), 0);

    AlertLog log;
    FirmwareFormFileClass image (huge.getFullPathName());

    expectRefusedWithAlert (image, log, "File " + huge.getFullPathName() + " too large",
                            builtInInstead ("it is 4 GiB or larger and cannot be sent"));
}

namespace
{
/** The most memory the process has had resident so far, in bytes. */
juce::int64 peakResidentBytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (juce::int64) usage.ru_maxrss * 1024;
}
} // namespace

TEST (FirmwareFile, FirstBytesThatCannotBeginAnImageLeaveTheRestUnread)
{
    // Sparse files of 256 MiB: reading one whole would take that much memory.
    const juce::int64 large = (juce::int64) 256 << 20;
    const auto good = sysexImage (std::vector<size_t> (1000, 100)); // 100,000 bytes, more than the first bytes
    auto badFarIn = good;
    badFarIn[90001] = 0x90;

    struct Case
    {
        const char* name;
        Bytes start; // the file's first bytes
        juce::int64 fileSize; // zeros after the start, unwritten
        bool readWhole;
        juce::uint32 offset;
        const char* problem;
    };

    const Case cases[] = {
        { "junk first", { 0x4d, 0x5a }, large, false, 0, "byte 0 is 0x4D where a message must begin with 0xF0" },
        { "0x90 in the first message", { 0xf0, 0x01, 0x90 }, large, false, 2,
          "byte 2 is 0x90 inside the message that begins at byte 0" },
        { "a byte between messages", { 0xf0, 0x01, 0xf7, 0x00 }, large, false, 3,
          "byte 3 is 0x00 where a message must begin with 0xF0" },
        { "an image", good, (juce::int64) good.size(), true, 0, "" },
        { "a problem after the first bytes", badFarIn, (juce::int64) badFarIn.size(), true, 90001,
          "byte 90001 is 0x90 inside the message that begins at byte 90000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder temp;
        const auto file = temp.file ("fw.syx");
        ASSERT_TRUE (file.replaceWithData (c.start.data(), c.start.size()));
        ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), c.fileSize), 0);

        const auto peakBefore = peakResidentBytes();
        AlertLog log;
        FirmwareFormFileClass image (file.getFullPathName());
        const auto grown = peakResidentBytes() - peakBefore;

        EXPECT_TRUE (log.alerts.empty());
        ASSERT_NE (image.getCodePtr(), nullptr);
        EXPECT_EQ (image.getSize(), c.readWhole ? (juce::uint32) c.fileSize : FirmwareFormFileClass::firstBytes);
        EXPECT_LT (grown, (juce::int64) 64 << 20) << "the peak resident memory grew by " << grown << " bytes";

        // The upload's check names what is wrong at the byte where it is in the file.
        const auto check = checkSysexImage (image.getCodePtr(), image.getSize());
        EXPECT_EQ (check.isSendable, juce::String (c.problem).isEmpty());
        EXPECT_EQ (check.problem, c.problem);
        EXPECT_EQ (check.offset, c.offset);
    }
}
