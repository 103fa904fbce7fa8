#include "FirmwareFormFileClass.h"
#include "core/Alerts.h"

#include <filesystem>

namespace
{
void showBuiltInInstead (const juce::String& title, const juce::String& reason)
{
    showAlert ({ juce::MessageBoxIconType::NoIcon, title,
                 "A firmware file was specified, but " + reason +
                     ".\n The application will use the built-in firmware version." });
}
} // namespace

FirmwareFormFileClass::FirmwareFormFileClass (juce::String fileName)
    : FirmwareBaseClass ({}, {}, 0)
{
    // A relative name is taken from the working folder, a leading "~" from the home folder.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (fileName);
    const auto path = std::filesystem::u8path (file.getFullPathName().toStdString());

    // Asked before anything is opened: opening a FIFO waits for a writer, and a device may
    // never end. A link counts as what it points at.
    std::error_code error;
    const auto type = std::filesystem::status (path, error).type();

    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::directory)
    {
        showAlert ({ juce::MessageBoxIconType::NoIcon, "File " + fileName + " not found",
                     "A firmware file was specified, but it could not be found.\n"
                     " The application will use the build-in firmware version." });
        return;
    }

    const auto couldNotBeRead = "File " + fileName + " could not be read";

    if (type != std::filesystem::file_type::regular)
    {
        // file_type::none: the status itself could not be had, e.g. a folder on the way
        // may not be searched.
        showBuiltInInstead (couldNotBeRead, type == std::filesystem::file_type::none
                                                ? "it could not be read"
                                                : "it is not a regular file and cannot be read");
        return;
    }

    // One figure for the check and for the read, so that a file that grows in between is
    // never read beyond what was checked.
    const auto fileSize = std::filesystem::file_size (path, error);

    if (error)
    {
        showBuiltInInstead (couldNotBeRead, "it could not be read");
        return;
    }

    if (fileSize >= (std::uintmax_t) tooLarge)
    {
        showAlert ({ juce::MessageBoxIconType::NoIcon, "File " + fileName + " too large",
                     "A firmware file was specified, but it is 4 GiB or larger and cannot be sent.\n"
                     " The application will use the built-in firmware version." });
        return;
    }

    const auto stream = file.createInputStream();

    if (stream == nullptr)
    {
        showBuiltInInstead (couldNotBeRead, "it could not be read");
        return;
    }

    setProduct (file.getFileNameWithoutExtension());

    if (fileSize == 0)
    {
        showBuiltInInstead ("File " + fileName + " is empty", "it is empty");
        return;
    }

    memoryBlock = std::make_unique<juce::MemoryBlock>();
    stream->readIntoMemoryBlock (*memoryBlock, (ssize_t) fileSize);

    if (memoryBlock->getSize() == 0)
    {
        showBuiltInInstead (couldNotBeRead, "it could not be read");
        return;
    }

    // The size is what the block holds, never the file's length, so that no reader goes
    // beyond the block when a read stops early.
    codePtr = static_cast<const unsigned char*> (memoryBlock->getData());
    size = (juce::int64) memoryBlock->getSize();
}
