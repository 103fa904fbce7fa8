#include "app/Alerts.h"
#include "firmware/FirmwareFormFileClass.h"
#include "firmware/OrbelundFirmwareClass.h"
#include "support/Listeners.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("firmware-files");
};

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
        ASSERT_TRUE (file.replaceWithText ("\xf0\x01\xf7"));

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

        EXPECT_EQ (image.getCodePtr(), nullptr);
        EXPECT_EQ (image.getSize(), 0u);
        EXPECT_EQ (image.getProduct(), "");
        ASSERT_EQ (log.alerts.size(), 1u) << name;
        EXPECT_EQ (log.alerts[0].icon, juce::MessageBoxIconType::NoIcon);
        EXPECT_EQ (log.alerts[0].title, "File " + name + " not found");
        EXPECT_EQ (log.alerts[0].message, notFoundMessage);
    }
}

TEST (FirmwareFile, EmptyOrUnreadableFileHoldsNoBytesAndRaisesNothing)
{
    TempFolder temp;
    const auto empty = temp.folder.getChildFile ("empty.syx");
    ASSERT_TRUE (empty.create());
    const auto unreadable = temp.folder.getChildFile ("locked.syx");
    ASSERT_TRUE (unreadable.replaceWithText ("\xf0\x01\xf7"));
    ASSERT_TRUE (unreadable.setReadOnly (true));
    chmod (unreadable.getFullPathName().toRawUTF8(), 0);

    for (const auto& file : { empty, unreadable })
    {
        if (file == unreadable && file.createInputStream() != nullptr)
            continue; // root reads anything: only the empty file tells here

        AlertLog log;
        FirmwareFormFileClass image (file.getFullPathName());
        EXPECT_EQ (image.getCodePtr(), nullptr) << file.getFileName();
        EXPECT_EQ (image.getSize(), 0u);
        EXPECT_TRUE (log.alerts.empty());
    }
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

    EXPECT_EQ (image.getCodePtr(), nullptr);
    EXPECT_EQ (image.getSize(), 0u);
    ASSERT_EQ (log.alerts.size(), 1u);
    EXPECT_EQ (log.alerts[0].title, "File " + huge.getFullPathName() + " too large");
}
