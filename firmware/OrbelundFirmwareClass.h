#pragma once

#include "FirmwareBaseClass.h"

/** The firmware image built into the application: 297 SysEx messages, 47,218 bytes,
    product "Orbelund" (shown as shownProduct), version "1.1.01", revision 353. */
class OrbelundFirmwareClass : public FirmwareBaseClass
{
public:
    OrbelundFirmwareClass();

    /** The product name the updater shows in place of the built-in one. */
    static constexpr const char* shownProduct = "Plinx";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbelundFirmwareClass)
};
