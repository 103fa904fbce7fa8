#include "FirmwareFormFileClass.h"
#include "SysexImageCheck.h"
#include "core/Alerts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{
void showBuiltInInstead (const juce::String& title, const juce::String& reason)
{
    showAlert ({ juce::MessageBoxIconType::NoIcon, title,
                 "A firmware file was specified, but " + reason +
                     ".\n The application will use the built-in firmware version." });
}

/** Reads up to count bytes into the destination; how many it got (fewer at the end of the
    file or on a read error). */
size_t readInto (juce::InputStream& stream, unsigned char* destination, size_t count)
{
    size_t got = 0;

    while (got < count)
    {
        const auto asked = (int) std::min<size_t> (count - got, (size_t) 64 << 20);
        const auto n = stream.read (destination + got, asked);

        if (n <= 0)
            break;

        got += (size_t) n;
    }

    return got;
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

    // The first bytes alone first: a file that cannot begin an image is refused on them,
    // whatever its length, without reading or holding the rest.
    const auto headSize = (size_t) std::min<std::uintmax_t> (fileSize, firstBytes);
    juce::HeapBlock<unsigned char> head (headSize);

    if (head == nullptr)
    {
        showBuiltInInstead (couldNotBeRead, "there is not enough memory to read it");
        return;
    }

    const auto headRead = readInto (*stream, head, headSize);

    if (headRead == 0)
    {
        showBuiltInInstead (couldNotBeRead, "it could not be read");
        return;
    }

    if (headRead < fileSize && checkSysexImageStart (head, (juce::uint32) headRead).isSendable)
    {
        // Allocated without throwing, so that a file larger than the memory the process may
        // have (a limit on its address space, a small machine) gives the alert, not an abort.
        bytes.malloc ((size_t) fileSize);

        if (bytes == nullptr)
        {
            showBuiltInInstead (couldNotBeRead, "there is not enough memory to read it");
            return;
        }

        std::memcpy (bytes, head, headRead);
        size = (juce::int64) (headRead + readInto (*stream, bytes + headRead, (size_t) fileSize - headRead));
    }
    else
    {
        // The whole file, or the first bytes of one that cannot be an image.
        bytes.swapWith (head);
        size = (juce::int64) headRead;
    }

    // The size is what was read, never the file's length, so that no reader goes beyond the
    // bytes when a read stops early.
    codePtr = bytes;
}
