#include "OrbelundFirmwareClass.h"

namespace
{
// The bytes of firmware/Plinx-1.1.01-R353.syx, turned into an initialiser list at build time.
const unsigned char code[] = {
#include "BuiltInImageBytes.inc"
};
} // namespace

OrbelundFirmwareClass::OrbelundFirmwareClass()
    : FirmwareBaseClass ("Orbelund", "1.1.01", 353)
{
    codePtr = code;
    size = (juce::int64) sizeof (code);
}
