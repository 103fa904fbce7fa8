#include "support/AppRun.h"
#include "support/MessageChecks.h"

#include <gtest/gtest.h>
#include <unistd.h>

// The app held to less memory than a firmware file needs, as a small machine or a service's
// limits would hold it: a limit on its address space (prlimit) makes the allocation fail.
TEST (MemoryLimit, FileLargerThanTheMemoryRaisesTheCouldNotBeReadAlertInsteadOfAnAbort)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit leaves the app room to start";
#endif

    // 4 GiB less a byte, sparse: an unfinished first message, so that its first bytes could
    // begin an image and the whole file is asked for.
    TempFolder folder;
    const auto file = folder.file ("huge.syx");
    const juce::uint8 first = 0xf0;
    ASSERT_TRUE (file.replaceWithData (&first, 1));
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), ((juce::int64) 4 << 30) - 1), 0);
    const auto path = file.getFullPathName().toStdString();
    const std::string reason = "A firmware file was specified, but there is not enough memory to read it.";

    struct Case
    {
        const char* name;
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        int status;
        std::string saying;
        bool builtInSent;
    };

    const Case cases[] = {
        // The alert, then the built-in image in place of the file, which exits 2.
        { "in the window", {}, { "--autoupdate", "--outputid", "1", "--file", path }, 2,
          "alert\tNoIcon\tFile " + path + " could not be read\t" + reason + "\\n", true },
        // Nobody to answer the alert: an error, and nothing sent.
        { "without a window", { { "DISPLAY", "" } }, { "--autoupdate", "--output", "Virtual Out 1", "--file", path }, 1,
          "Brellomat: error: File " + path + " could not be read: " + reason, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AppRun run (c.arguments, c.environment, {}, { "prlimit", "--as=" + std::to_string (1 << 30) });
        const auto status = run.app.waitForExit (patience);

        ASSERT_TRUE (status.has_value()) << "still running";
        EXPECT_EQ (*status, c.status) << run.app.standardError();
        EXPECT_NE (run.app.standardError().find (c.saying), std::string::npos) << run.app.standardError();
        EXPECT_TRUE (sameMessages (run.capture.messagesOf (1), c.builtInSent ? builtInImage() : Bytes()));
    }
}
