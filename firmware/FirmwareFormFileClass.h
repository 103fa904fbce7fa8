#pragma once

#include "FirmwareBaseClass.h"

#include <optional>

/** A firmware image read from a file, named after the file without its extension, with no
    version and no revision. Holds no bytes (null code pointer, size 0) when the file is
    missing, is not a regular file, cannot be read whole, is empty, is too large for the
    record to describe, or is larger than the memory the process can have; each of these is
    reported in an alert before the constructor returns. In the window the alert says that
    the built-in image is used instead; without one (builtInStandsIn false) nothing stands in,
    and the alert says that nothing is sent.

    The first bytes are read, and looked at, before the rest: a file that cannot begin a
    SysEx image (checkSysexImageStart) is not read further, and the record holds those first
    bytes only, which carry the problem that the upload's whole-image check then names, at
    the same byte, as it would for the whole file. Message thread.
*/
class FirmwareFormFileClass : public FirmwareBaseClass
{
public:
    explicit FirmwareFormFileClass (juce::String fileName, bool builtInStandsIn = true);

    /** Test seam: the image of a file of this name and size as this stream gives its bytes,
        so that a read that ends early (a read error, a file cut while it is copied in place)
        can be had at will. The file itself is not opened. */
    FirmwareFormFileClass (juce::String fileName, juce::InputStream& stream, juce::uint64 fileSize,
                           bool builtInStandsIn = true);

    /** The record's size is read as 32 bits: a file this large would be sent cut short. */
    static constexpr juce::int64 tooLarge = (juce::int64) 1 << 32;

    /** How many bytes are looked at before the rest of a file is read. */
    static constexpr juce::uint32 firstBytes = 64 * 1024;

private:
    /** The size of the file to read, or nothing when it is not a regular file that can be
        read and sent (said in an alert). Nothing is opened. */
    std::optional<juce::uint64> sizeToRead (const juce::File& file);
    void readFrom (juce::InputStream& stream, juce::uint64 fileSize);
    /** headSize bytes into head; false, in an alert, when memory or the file falls short. */
    bool readFirstBytes (juce::InputStream& stream, juce::HeapBlock<unsigned char>& head, size_t headSize);
    /** The whole file into bytes, its first headSize bytes from head; false, in an alert, when
        memory or the file falls short. */
    bool readTheRest (juce::InputStream& stream, const juce::HeapBlock<unsigned char>& head, size_t headSize,
                      juce::uint64 fileSize);

    /** The alert that refuses the file: "A firmware file was specified, but <reason>.", then
        what happens instead. */
    void refuse (const juce::String& title, const juce::String& reason, const char* builtInSpelled = "built-in");
    void refuseAsUnreadable (const juce::String& reason);

    const juce::String name; // as the command line gave it
    const bool builtInStandsIn;
    juce::HeapBlock<unsigned char> bytes; // allocated without throwing: null when memory ran out

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareFormFileClass)
};
