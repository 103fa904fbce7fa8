/*
 * Reads a port's recorded tab-separated lines back into messages, passing over incomplete ones so
 * that a file can be read while it grows.
 */
#include "Capture.h"

std::vector<CaptureFolder::Message> CaptureFolder::messagesOf (int port) const
{
    juce::StringArray lines;
    lines.addLines (file ("out-" + juce::String (port) + ".tsv").loadFileAsString());

    std::vector<Message> messages;

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");

        if (fields.size() != 3)
            continue; // a line still being written

        Message message { fields[0].getLargeIntValue(), {} };
        // A negative count would turn into a huge size_t.
        message.bytes.reserve ((size_t) juce::jmax (0, fields[1].getIntValue()));

        // Read in place: a message of megabytes would make millions of strings as tokens.
        for (auto hex = fields[2].getCharPointer(); !hex.isEmpty();)
        {
            unsigned int value = 0;

            // Each digit shifts the value by four bits: "f0" goes from 0x0f to 0xf0.
            for (; !hex.isEmpty() && *hex != ' '; ++hex)
                if (const auto digit = juce::CharacterFunctions::getHexDigitValue (*hex); digit >= 0)
                    value = (value << 4) | (unsigned int) digit;

            message.bytes.push_back ((juce::uint8) value);

            while (!hex.isEmpty() && *hex == ' ')
                ++hex;
        }

        // A line cut within its bytes still has three fields; a count of 3 with "f0 01" gives two
        // bytes and is dropped.
        if ((int) message.bytes.size() == fields[1].getIntValue())
            messages.push_back (std::move (message));
    }

    return messages;
}
