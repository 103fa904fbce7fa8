#include "FirmwareFormFileClass.h"
#include "app/Alerts.h"

FirmwareFormFileClass::FirmwareFormFileClass (juce::String fileName)
    : FirmwareBaseClass ({}, {}, 0)
{
    // A relative name is taken from the working folder, a leading "~" from the home folder.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (fileName);

    if (!file.existsAsFile())
    {
        showAlert ({ juce::MessageBoxIconType::NoIcon, "File " + fileName + " not found",
                     "A firmware file was specified, but it could not be found.\n"
                     " The application will use the build-in firmware version." });
        return;
    }

    if (file.getSize() >= tooLarge)
    {
        showAlert ({ juce::MessageBoxIconType::NoIcon, "File " + fileName + " too large",
                     "A firmware file was specified, but it is 4 GiB or larger and cannot be sent.\n"
                     " The application will use the built-in firmware version." });
        return;
    }

    const auto stream = file.createInputStream();

    if (stream == nullptr)
        return;

    memoryBlock = std::make_unique<juce::MemoryBlock>();
    stream->readIntoMemoryBlock (*memoryBlock, (ssize_t) file.getSize());

    // The size is what the block holds, never the file's length, so that no reader goes
    // beyond the block when a read stops early.
    if (memoryBlock->getSize() > 0)
    {
        codePtr = static_cast<const unsigned char*> (memoryBlock->getData());
        size = (juce::int64) memoryBlock->getSize();
    }

    setProduct (file.getFileNameWithoutExtension());
}
