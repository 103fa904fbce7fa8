#include "ui/BinaryData.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace
{
struct Icon
{
    const char* name; // the resource's name
    const char* fileName; // its file in ui/icons/
    const char* pointer; // the namespace's public pointer
    int declaredSize; // the namespace's size constant
    int pixels; // width and height
};

std::vector<Icon> icons()
{
    return {
        { "qv_icon_round_small_png", "qv_icon_round_small.png", BinaryData::qv_icon_round_small_png,
          BinaryData::qv_icon_round_small_pngSize, 128 },
        { "qv_icon_round_large_png", "qv_icon_round_large.png", BinaryData::qv_icon_round_large_png,
          BinaryData::qv_icon_round_large_pngSize, 512 },
    };
}

juce::MemoryBlock readIconFile (const char* fileName)
{
    juce::MemoryBlock block;
    const auto file = juce::File (BRELLOMAT_ICON_DIR).getChildFile (fileName);
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}

// Starts from a size the lookup must overwrite.
struct Lookup
{
    explicit Lookup (const char* name)
        : data (BinaryData::getNamedResource (name, size))
    {
    }

    int size = -12345;
    const char* data;
};
} // namespace

TEST (BinaryData, IconsAreTheBytesOfTheirFiles)
{
    for (const auto& icon : icons())
    {
        SCOPED_TRACE (icon.name);
        const auto file = readIconFile (icon.fileName);
        ASSERT_GT (file.getSize(), 0u);

        const Lookup found (icon.name);
        ASSERT_NE (found.data, nullptr);
        EXPECT_EQ (found.data, icon.pointer);
        EXPECT_EQ (found.size, icon.declaredSize);
        ASSERT_EQ ((size_t) found.size, file.getSize());
        EXPECT_EQ (std::memcmp (found.data, file.getData(), file.getSize()), 0);
    }
}

TEST (BinaryData, IconsArePlainRgbaPngsOfTheirSizes)
{
    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    for (const auto& icon : icons())
    {
        SCOPED_TRACE (icon.name);
        const Lookup found (icon.name);
        ASSERT_NE (found.data, nullptr);
        ASSERT_GT (found.size, 33); // signature and IHDR chunk
        const auto* bytes = reinterpret_cast<const unsigned char*> (found.data);

        EXPECT_EQ (std::memcmp (bytes, signature, sizeof (signature)), 0);
        EXPECT_EQ (std::memcmp (bytes + 12, "IHDR", 4), 0);
        EXPECT_EQ (bytes[24], 8) << "bits per channel";
        EXPECT_EQ (bytes[25], 6) << "colour type: RGB with alpha";
        EXPECT_EQ (bytes[28], 0) << "interlace method: none";

        juce::PNGImageFormat png;
        juce::MemoryInputStream probe (found.data, (size_t) found.size, false);
        EXPECT_TRUE (png.canUnderstand (probe));

        juce::MemoryInputStream stream (found.data, (size_t) found.size, false);
        const auto image = png.decodeImage (stream);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), icon.pixels);
        EXPECT_EQ (image.getHeight(), icon.pixels);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (BinaryData, OtherNamesFindNothing)
{
    const char* const names[] = {
        "Qv_icon_round_small_png", // a capital letter
        "qv_icon_round_Large_png",
        "qv_icon_round_small.png", // a dot in place of the last underscore
        "qv_icon_round_large.png",
        "qv_icon_round_small_pn", // one character short
        "qv_icon_round_large_png ", // one too many
        "qv_icon_round_large_png\n",
        "qv_icon_round_small_pj\xe3", // shares the small icon's hash only if bytes were unsigned
        "",
        nullptr,
    };

    for (const auto* name : names)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        const Lookup found (name);
        EXPECT_EQ (found.data, nullptr);
        EXPECT_EQ (found.size, 0);
    }
}

TEST (BinaryData, NamesThatShareAResourcesHashFindIt)
{
    // Raising one byte by 1 and lowering the next by 31 leaves 31 * hash + byte unchanged;
    // in the last row the lowered byte goes below zero as a signed byte (0xcc is -52).
    const struct
    {
        const char* name;
        const char* resource;
    } cases[] = {
        { "rW_icon_round_small_png", BinaryData::qv_icon_round_small_png }, // "qv" -> "rW"
        { "qv_icon_round_large_poH", BinaryData::qv_icon_round_large_png }, // "ng" -> "oH"
        { "qv_icon_round_small_ps\xcc", BinaryData::qv_icon_round_small_png }, // "ng" -> "s\xcc" (-155 + 5 * 31)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Lookup found (c.name);
        EXPECT_EQ (found.data, c.resource);
        EXPECT_GT (found.size, 0);
    }
}
