#include "SysexImageCheck.h"

namespace
{
SysexImageCheck problemAt (juce::uint32 offset, const juce::String& problem)
{
    SysexImageCheck result;
    result.problem = problem;
    result.offset = offset;
    return result;
}

juce::String hexByte (unsigned char byte)
{
    return "0x" + juce::String::toHexString ((int) byte).toUpperCase().paddedLeft ('0', 2);
}

// The one reading of the layout for both checks. A start (whole false) that ends inside a
// message, or with fewer than two, is not a problem yet.
SysexImageCheck check (const unsigned char* bytes, juce::uint32 size, bool whole)
{
    if (bytes == nullptr || size == 0)
    {
        if (whole)
            return problemAt (0, "the image is empty");

        size = 0; // a start of nothing tells nothing
    }

    juce::uint32 messages = 0;
    juce::uint32 offset = 0;

    while (offset < size)
    {
        if (bytes[offset] != 0xf0)
            return problemAt (offset, "byte " + juce::String (offset) + " is " + hexByte (bytes[offset]) +
                                          " where a message must begin with 0xF0");

        const auto start = offset++;

        while (offset < size && bytes[offset] != 0xf7)
        {
            if (bytes[offset] >= 0x80)
                return problemAt (offset, "byte " + juce::String (offset) + " is " + hexByte (bytes[offset]) +
                                              " inside the message that begins at byte " + juce::String (start));

            // Refused where it passes the limit, in the start of an image as in the whole.
            if (offset - start + 1 >= largestSysexMessage)
                return problemAt (start, "the message that begins at byte " + juce::String (start) +
                                             " is longer than " + juce::String (largestSysexMessage) +
                                             " bytes, the largest message Brellomat can send");
            ++offset;
        }

        if (offset == size)
        {
            if (!whole)
                break;

            return problemAt (start,
                              "the message that begins at byte " + juce::String (start) + " has no closing 0xF7");
        }

        ++offset;
        ++messages;
    }

    if (messages < 2 && whole)
        return problemAt (0, "the image is a single message");

    SysexImageCheck result;
    result.isSendable = true;
    result.messageCount = messages;
    return result;
}
} // namespace

SysexImageCheck checkSysexImage (const unsigned char* bytes, juce::uint32 size)
{
    return check (bytes, size, true);
}

SysexImageCheck checkSysexImageStart (const unsigned char* bytes, juce::uint32 size)
{
    return check (bytes, size, false);
}
