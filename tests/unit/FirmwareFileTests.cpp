#include "core/Alerts.h"
#include "firmware/FirmwareFormFileClass.h"
#include "firmware/ImageChoice.h"
#include "firmware/OrbelundFirmwareClass.h"
#include "support/FirmwareFileChecks.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

// The cases that need POSIX files (FIFOs, devices, permissions, sparse files) are in
// linux/FirmwareFilePosixTests.cpp.

namespace
{
const char* const notFoundMessage = "A firmware file was specified, but it could not be found.\n"
                                    " The application will use the build-in firmware version.";
} // namespace

TEST (FirmwareFile, ProductIsTheFileNameWithoutExtension)
{
    TempFolder temp;
    temp.folder.getChildFile ("dir.d").createDirectory();

    const std::pair<const char*, const char*> cases[] = {
        { "fw.syx", "fw" }, { "fw.rev2.syx", "fw.rev2" }, { "fw", "fw" }, { ".syx", ".syx" }, { "dir.d/fw", "fw" },
    };

    for (const auto& [name, product] : cases)
    {
        const auto file = temp.folder.getChildFile (name);
        ASSERT_TRUE (file.replaceWithData (smallFile.data(), smallFile.size()));

        FirmwareFormFileClass image (file.getFullPathName());
        EXPECT_EQ (image.getProduct(), product) << name;
        EXPECT_EQ (image.getVersion(), "");
        EXPECT_EQ (image.getRevision(), 0);
        EXPECT_EQ (image.getFullSpeed(), 0);
        EXPECT_EQ (image.getTitle(), juce::String (product) + " version ");
    }
}

TEST (FirmwareFile, ReadsTheFileByteForByte)
{
    OrbelundFirmwareClass builtIn;
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("plinx.syx");
    ASSERT_TRUE (file.replaceWithData (builtIn.getCodePtr(), builtIn.getSize()));

    // A relative name is read from the working folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    temp.folder.setAsCurrentWorkingDirectory();
    FirmwareFormFileClass image ("plinx.syx");
    previous.setAsCurrentWorkingDirectory();

    ASSERT_NE (image.getCodePtr(), nullptr);
    EXPECT_NE (image.getCodePtr(), builtIn.getCodePtr());
    EXPECT_EQ (image.getSize(), 47218u);
    EXPECT_EQ (juce::MemoryBlock (image.getCodePtr(), image.getSize()),
               juce::MemoryBlock (builtIn.getCodePtr(), 47218));
}

TEST (FirmwareFile, MissingFileOrFolderRaisesTheNotFoundAlert)
{
    TempFolder temp;
    const auto missing = temp.folder.getChildFile ("missing.syx").getFullPathName();
    const auto folder = temp.folder.getFullPathName();

    for (const auto& name : { missing, folder, juce::String() })
    {
        AlertLog log;
        FirmwareFormFileClass image (name);

        EXPECT_EQ (image.getProduct(), "");
        expectRefusedWithAlert (image, log, "File " + name + " not found", notFoundMessage);
    }
}

TEST (FirmwareFile, EmptyFileRaisesAnAlertThatSaysWhy)
{
    TempFolder temp;
    const auto empty = temp.folder.getChildFile ("empty.syx");
    ASSERT_TRUE (empty.create());

    AlertLog log;
    FirmwareFormFileClass image (empty.getFullPathName());

    expectRefusedWithAlert (image, log, "File " + empty.getFullPathName() + " is empty",
                            builtInInstead ("it is empty"));
}

// Nothing after --file: the window says the path is missing, never "File  not found". Under
// --autoupdate the reading refuses the line in the same words, and the choice adds no alert.
TEST (FirmwareFile, FileOptionWithoutAPathSaysThatThePathIsMissing)
{
    const std::pair<juce::StringArray, bool> cases[] = {
        { { "--file" }, true },
        { { "--file", "" }, true },
        { { "--autoupdate", "--file" }, false },
    };

    for (const auto& [arguments, alerted] : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        AlertLog log;
        const auto options = readArguments (arguments);
        const auto choice = chooseImage (options);

        EXPECT_EQ (choice.image->getTitle(), "Plinx version 1.1.01 - R353");
        EXPECT_EQ (choice.fileNotUsed, alerted);
        ASSERT_EQ (log.alerts.size(), alerted ? 1u : 0u);

        if (alerted)
        {
            EXPECT_EQ (log.alerts[0].title,
                       "--file without a path: give the firmware file's path after it, last on the line");
            EXPECT_EQ (log.alerts[0].message, "The application will use the built-in firmware version.");
        }
        else
        {
            EXPECT_EQ (options.problem, fileWithoutPath());
        }
    }
}

namespace
{
/** A file's bytes as a read that stops early gives them: the first `given` bytes, then the
    end, as a read error or a file cut while it is copied in place would. */
struct CutStream : juce::MemoryInputStream
{
    CutStream (const Bytes& bytes, size_t given)
        : juce::MemoryInputStream (bytes.data(), juce::jmin (given, bytes.size()), false)
    {
    }
};
} // namespace

TEST (FirmwareFile, AReadThatEndsBeforeTheFileDoesRefusesTheFile)
{
    // Messages of 9 bytes at 0, 9, ...: a cut after a closing 0xF7 leaves an image that the
    // whole-image check would pass. The large one is read in two steps (first bytes, then the rest).
    const auto small = sysexImage ({ 9, 9, 9, 9 });
    const std::vector<size_t> lengths (8000, 9);
    const auto large = sysexImage (lengths);
    ASSERT_GT (large.size(), (size_t) FirmwareFormFileClass::firstBytes);

    struct Case
    {
        const char* name;
        const Bytes& bytes;
        size_t given;
    };

    const Case cases[] = {
        { "after two whole messages", small, 18 },
        { "inside a message", small, 22 },
        { "nothing at all", small, 0 },
        { "after a whole message beyond the first bytes", large, FirmwareFormFileClass::firstBytes + 9 * 100 - 1 },
        { "after the first bytes", large, FirmwareFormFileClass::firstBytes },
        { "one byte short", large, large.size() - 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String name = "plinx.syx";
        CutStream stream (c.bytes, c.given);

        {
            AlertLog log;
            FirmwareFormFileClass image (name, stream, c.bytes.size());
            expectRefusedWithAlert (image, log, "File plinx.syx could not be read",
                                    builtInInstead ("it could not be read"));
        }

        // Without a window nothing stands in for the file, and the alert says so.
        CutStream again (c.bytes, c.given);
        AlertLog log;
        FirmwareFormFileClass image (name, again, c.bytes.size(), false);
        expectRefusedWithAlert (image, log, "File plinx.syx could not be read",
                                "A firmware file was specified, but it could not be read.\n"
                                " The file cannot be used: nothing is sent.");
    }

    // The whole file through the same way is read, byte for byte.
    CutStream whole (large, large.size());
    AlertLog log;
    FirmwareFormFileClass image ("plinx.syx", whole, large.size());
    EXPECT_TRUE (log.alerts.empty());
    ASSERT_NE (image.getCodePtr(), nullptr);
    EXPECT_EQ (Bytes (image.getCodePtr(), image.getCodePtr() + image.getSize()), large);
}
