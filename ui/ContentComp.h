#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "firmware/FirmwareBaseClass.h"

class MainWindow;

/** The content of the main window. For now it holds the image in use and no upload
    protocol; the update panel grows here. Message thread only. */
class ContentComp : public juce::Component
{
public:
    ContentComp (MainWindow* owner, juce::String commandLine);
    ~ContentComp() override;

    juce::Thread* protocol = nullptr;       // the upload protocol, none yet
    FirmwareBaseClass* firmware = nullptr;  // the image in use, owned

private:
    MainWindow* ownerWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
