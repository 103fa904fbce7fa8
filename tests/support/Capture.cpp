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

        for (const auto& hex : juce::StringArray::fromTokens (fields[2], " ", ""))
            message.bytes.push_back ((juce::uint8) hex.getHexValue32());

        if ((int) message.bytes.size() == fields[1].getIntValue())
            messages.push_back (std::move (message));
    }

    return messages;
}
