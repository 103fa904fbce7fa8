#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** A fresh folder for the capture files of virtual output ports, removed afterwards. */
struct CaptureFolder
{
    CaptureFolder();
    ~CaptureFolder();

    /** The messages recorded in out-<port>.tsv, in order; none when there is no file. */
    struct Message
    {
        juce::int64 microseconds;
        std::vector<juce::uint8> bytes;
    };
    std::vector<Message> messagesOf (int port) const;

    bool hasFile (int port) const { return folder.getChildFile ("out-" + juce::String (port) + ".tsv").exists(); }

    juce::File folder;
};
