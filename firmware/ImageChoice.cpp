/*
 * Starts from the built-in image and swaps in a file's image only once that file has given bytes,
 * so the image handed back is never null.
 */
#include "ImageChoice.h"
#include "FirmwareFormFileClass.h"
#include "OrbelundFirmwareClass.h"
#include "core/Alerts.h"

ImageChoice chooseImage (const CommandLineOptions& options, bool builtInStandsIn)
{
    ImageChoice choice;
    choice.image = std::make_unique<OrbelundFirmwareClass>();
    choice.image->setProduct (OrbelundFirmwareClass::shownProduct);

    // Full speed stays with the built-in image: a file's image replaces the whole object below and
    // keeps its own flag of 0.
    if (options.autoupdate)
        choice.image->setFullSpeed (1);

    if (options.fileOption && options.fileName.isEmpty())
    {
        // Under --autoupdate the reading refuses such a line in these words, and nothing starts.
        if (!options.autoupdate)
        {
            showAlert ({ juce::MessageBoxIconType::NoIcon, fileWithoutPath(),
                         "The application will use the built-in firmware version." });
            choice.fileNotUsed = true;
        }
    }
    else if (options.fileOption)
    {
        if (auto fileImage = imageFromFile (options.fileName, builtInStandsIn))
            choice.image = std::move (fileImage);
        else
            choice.fileNotUsed = true;
    }

    return choice;
}

std::unique_ptr<FirmwareBaseClass> imageFromFile (const juce::String& fileName, bool builtInStandsIn)
{
    auto image = std::make_unique<FirmwareFormFileClass> (fileName, builtInStandsIn);

    // The constructor has already shown its alert by now, so null is enough to tell the caller.
    if (image->getCodePtr() == nullptr)
        return nullptr;

    return image;
}
