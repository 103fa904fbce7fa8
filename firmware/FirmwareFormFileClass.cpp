#include "FirmwareFormFileClass.h"
#include "SysexImageCheck.h"
#include "core/Alerts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{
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

FirmwareFormFileClass::FirmwareFormFileClass (juce::String fileName, bool builtInStandsInForIt)
    : FirmwareBaseClass ({}, {}, 0),
      name (std::move (fileName)),
      builtInStandsIn (builtInStandsInForIt)
{
    // A relative name is taken from the working folder, a leading "~" from the home folder.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    const auto fileSize = sizeToRead (file);

    if (!fileSize.has_value())
        return;

    const auto stream = file.createInputStream();

    if (stream == nullptr)
    {
        refuseAsUnreadable ("it could not be read");
        return;
    }

    readFrom (*stream, *fileSize);
}

std::optional<juce::uint64> FirmwareFormFileClass::sizeToRead (const juce::File& file)
{
    const auto path = std::filesystem::u8path (file.getFullPathName().toStdString());

    // Asked before anything is opened: opening a FIFO waits for a writer, and a device may
    // never end. A link counts as what it points at.
    std::error_code error;
    const auto type = std::filesystem::status (path, error).type();

    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::directory)
    {
        refuse ("File " + name + " not found", "it could not be found", "build-in");
        return {};
    }

    if (type != std::filesystem::file_type::regular)
    {
        // file_type::none: the status itself could not be had, e.g. a folder on the way
        // may not be searched.
        refuseAsUnreadable (type == std::filesystem::file_type::none ? "it could not be read"
                                                                     : "it is not a regular file and cannot be read");
        return {};
    }

    // One figure for the check and for the read, so that a file that grows in between is
    // never read beyond what was checked, and one that shrinks is seen to.
    const auto fileSize = std::filesystem::file_size (path, error);

    if (error)
    {
        refuseAsUnreadable ("it could not be read");
        return {};
    }

    if (fileSize >= (std::uintmax_t) tooLarge)
    {
        refuse ("File " + name + " too large", "it is 4 GiB or larger and cannot be sent");
        return {};
    }

    return (juce::uint64) fileSize;
}

FirmwareFormFileClass::FirmwareFormFileClass (juce::String fileName, juce::InputStream& stream, juce::uint64 fileSize,
                                              bool builtInStandsInForIt)
    : FirmwareBaseClass ({}, {}, 0),
      name (std::move (fileName)),
      builtInStandsIn (builtInStandsInForIt)
{
    readFrom (stream, fileSize);
}

void FirmwareFormFileClass::refuse (const juce::String& title, const juce::String& reason, const char* builtInSpelled)
{
    const auto instead = builtInStandsIn
                             ? " The application will use the " + juce::String (builtInSpelled) + " firmware version."
                             : juce::String (" The file cannot be used: nothing is sent.");
    showAlert (
        { juce::MessageBoxIconType::NoIcon, title, "A firmware file was specified, but " + reason + ".\n" + instead });
}

void FirmwareFormFileClass::refuseAsUnreadable (const juce::String& reason)
{
    refuse ("File " + name + " could not be read", reason);
}

void FirmwareFormFileClass::readFrom (juce::InputStream& stream, juce::uint64 fileSize)
{
    setProduct (juce::File::getCurrentWorkingDirectory().getChildFile (name).getFileNameWithoutExtension());

    if (fileSize == 0)
    {
        refuse ("File " + name + " is empty", "it is empty");
        return;
    }

    // The first bytes alone first: a file that cannot begin an image is refused on them,
    // whatever its length, without reading or holding the rest.
    const auto headSize = (size_t) std::min<juce::uint64> (fileSize, firstBytes);
    juce::HeapBlock<unsigned char> head;

    if (!readFirstBytes (stream, head, headSize))
        return;

    if (headSize < fileSize && checkSysexImageStart (head, (juce::uint32) headSize).isSendable)
    {
        if (!readTheRest (stream, head, headSize, fileSize))
            return;
    }
    else
    {
        // The whole file, or the first bytes of one that cannot be an image.
        bytes.swapWith (head);
        size = (juce::int64) headSize;
    }

    codePtr = bytes;
}

bool FirmwareFormFileClass::readFirstBytes (juce::InputStream& stream, juce::HeapBlock<unsigned char>& head,
                                            size_t headSize)
{
    head.malloc (headSize);

    if (head == nullptr)
    {
        refuseAsUnreadable ("there is not enough memory to read it");
        return false;
    }

    // Fewer bytes than the file has (a read error, a file cut while it is copied in place)
    // could still end on a whole message and pass for a whole image: never sent.
    if (readInto (stream, head, headSize) < headSize)
    {
        refuseAsUnreadable ("it could not be read");
        return false;
    }

    return true;
}

bool FirmwareFormFileClass::readTheRest (juce::InputStream& stream, const juce::HeapBlock<unsigned char>& head,
                                         size_t headSize, juce::uint64 fileSize)
{
    // Allocated without throwing, so that a file larger than the memory the process may
    // have (a limit on its address space, a small machine) gives the alert, not an abort.
    bytes.malloc ((size_t) fileSize);

    if (bytes == nullptr)
    {
        refuseAsUnreadable ("there is not enough memory to read it");
        return false;
    }

    std::memcpy (bytes, head, headSize);

    if (headSize + readInto (stream, bytes + headSize, (size_t) fileSize - headSize) < fileSize)
    {
        bytes.free();
        refuseAsUnreadable ("it could not be read");
        return false;
    }

    size = (juce::int64) fileSize;
    return true;
}
