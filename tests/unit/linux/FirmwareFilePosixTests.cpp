#include "core/Alerts.h"
#include "firmware/FirmwareFormFileClass.h"
#include "support/FirmwareFileChecks.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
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
