#include "core/Alerts.h"
#include "firmware/FirmwareFormFileClass.h"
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
