#pragma once

#include "FirmwareBaseClass.h"
#include "core/CommandLineOptions.h"

#include <memory>

/** The image an update sends, as the command line chooses it, in the window and without one
    alike: the image of the file --file names when that file gives bytes, at the normal pace;
    otherwise the built-in image, at full speed under --autoupdate. builtInStandsIn: whether
    the built-in image goes out in place of a file that gives no bytes (the window), which the
    file's alert then says; without a window it does not, and the alert says nothing is sent.
    Message thread. */
struct ImageChoice
{
    std::unique_ptr<FirmwareBaseClass> image;
    bool fileNotUsed = false; // --file named a file that gave no bytes: the built-in image is held instead
};

ImageChoice chooseImage (const CommandLineOptions& options, bool builtInStandsIn = true);

/** The image of this file, or null when it gives no bytes; an alert has then said why, when
    there was a why to say (see FirmwareFormFileClass). */
std::unique_ptr<FirmwareBaseClass> imageFromFile (const juce::String& fileName, bool builtInStandsIn = true);
