/*
 * Makes SysEx test data and cuts images back into messages.
 */
#include "Bytes.h"
#include "firmware/OrbelundFirmwareClass.h"

Bytes sysexMessage (size_t length, juce::uint8 seed)
{
    Bytes message (length);

    // The mask keeps data below 0x80, so no F7 appears early: seed 1 gives 38, 75, 112, then 149 &
    // 0x7f = 21.
    for (size_t i = 0; i < length; ++i)
        message[i] = (juce::uint8) ((seed + i * 37) & 0x7f);

    // Needs a length of at least 1; at exactly 1 the F7 overwrites the F0.
    message.front() = 0xf0;
    message.back() = 0xf7;
    return message;
}

Bytes sysexImage (const std::vector<size_t>& lengths)
{
    Bytes image;
    juce::uint8 seed = 1;

    for (auto length : lengths)
    {
        const auto message = sysexMessage (length, seed++);
        image.insert (image.end(), message.begin(), message.end());
    }

    return image;
}

Bytes builtInImage()
{
    OrbelundFirmwareClass image;
    return { image.getCodePtr(), image.getCodePtr() + image.getSize() };
}

std::vector<Bytes> splitMessages (const Bytes& image)
{
    std::vector<Bytes> messages;

    for (size_t i = 0; i < image.size();)
    {
        size_t end = i;

        while (end < image.size() && image[end] != 0xf7)
            ++end;

        // Without a closing F7, end is already the image's size, so end + 1 is clamped.
        messages.emplace_back (image.begin() + (long) i, image.begin() + (long) std::min (end + 1, image.size()));
        i = end + 1;
    }

    return messages;
}
