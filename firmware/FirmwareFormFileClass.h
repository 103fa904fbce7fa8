#pragma once

#include "FirmwareBaseClass.h"

/** A firmware image read whole from a file, named after the file without its extension,
    with no version and no revision. Holds no bytes (null code pointer, size 0) when the
    file is missing, is not a regular file, cannot be read, is empty, or is too large for
    the record to describe; each of these is reported in an alert, which says that the
    built-in image is used instead, before the constructor returns. Message thread.
*/
class FirmwareFormFileClass : public FirmwareBaseClass
{
public:
    explicit FirmwareFormFileClass (juce::String fileName);

    /** The record's size is read as 32 bits: a file this large would be sent cut short. */
    static constexpr juce::int64 tooLarge = (juce::int64) 1 << 32;

private:
    std::unique_ptr<juce::MemoryBlock> memoryBlock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareFormFileClass)
};
