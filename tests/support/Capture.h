#pragma once

#include "TempFolder.h"

#include <vector>

/** A fresh folder for the capture files of virtual output ports, removed afterwards. */
struct CaptureFolder : TempFolder
{
    CaptureFolder()
        : TempFolder ("capture")
    {
    }

    /** The messages recorded in out-<port>.tsv, in order; none when there is no file. */
    struct Message
    {
        juce::int64 microseconds;
        std::vector<juce::uint8> bytes;
    };
    std::vector<Message> messagesOf (int port) const;

    bool hasFile (int port) const { return file ("out-" + juce::String (port) + ".tsv").exists(); }
};
