#include "BinaryData.h"

#include <cstdint>

namespace
{
// The bytes of the PNG files in ui/icons/, turned into initialiser lists at build time.
const unsigned char smallIcon[] = {
#include "qv_icon_round_small.inc"
};

const unsigned char largeIcon[] = {
#include "qv_icon_round_large.inc"
};

// 31 * hash + byte over the name, each byte taken as signed whatever the platform's char,
// modulo 2^32.
constexpr std::uint32_t hashName (const char* name)
{
    std::uint32_t hash = 0;

    while (*name != 0)
        hash = 31u * hash + (std::uint32_t) (signed char) *name++;

    return hash;
}

constexpr auto smallIconHash = hashName ("qv_icon_round_small_png");
constexpr auto largeIconHash = hashName ("qv_icon_round_large_png");
static_assert (smallIconHash != largeIconHash, "the icon names must hash apart");
} // namespace

namespace BinaryData
{
const char* qv_icon_round_small_png = (const char*) smallIcon;
const int qv_icon_round_small_pngSize = (int) sizeof (smallIcon);

const char* qv_icon_round_large_png = (const char*) largeIcon;
const int qv_icon_round_large_pngSize = (int) sizeof (largeIcon);

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    if (resourceNameUTF8 != nullptr && *resourceNameUTF8 != 0)
    {
        const auto hash = hashName (resourceNameUTF8);

        if (hash == smallIconHash)
        {
            dataSizeInBytes = qv_icon_round_small_pngSize;
            return qv_icon_round_small_png;
        }

        if (hash == largeIconHash)
        {
            dataSizeInBytes = qv_icon_round_large_pngSize;
            return qv_icon_round_large_png;
        }
    }

    dataSizeInBytes = 0;
    return nullptr;
}
} // namespace BinaryData
