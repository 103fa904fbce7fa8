#pragma once

/** The two round application icons, compiled in from ui/icons/, and a lookup by name.
    A resource's name is the name of its pointer. */
namespace BinaryData
{
extern const char* qv_icon_round_small_png; // PNG, 128 by 128, 8-bit RGBA
extern const int qv_icon_round_small_pngSize;

extern const char* qv_icon_round_large_png; // PNG, 512 by 512, 8-bit RGBA
extern const int qv_icon_round_large_pngSize;

/** The resource of that name and its size in dataSizeInBytes, or null and 0 when there is
    none. Names are told apart by a hash of their bytes only, so a name that shares a
    resource's hash finds that resource. */
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
} // namespace BinaryData
