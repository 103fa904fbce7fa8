#pragma once

#include <juce_core/juce_core.h>

/** A fresh, empty folder, removed with everything in it when the object goes, also when a
    failed ASSERT leaves the test early. */
struct TempFolder
{
    explicit TempFolder (const juce::String& prefix = "brellomat-test");
    ~TempFolder();

    /** A file in the folder (not created). */
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};
