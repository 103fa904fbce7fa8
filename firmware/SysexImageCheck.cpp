#include "SysexImageCheck.h"

#include <new>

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

    std::vector<juce::uint32> messageEnds;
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

        // An image of many tiny messages needs more memory for their ends than for itself:
        // one that cannot be kept track of is refused, never sent in part.
        try
        {
            messageEnds.push_back (++offset);
        }
        catch (const std::bad_alloc&)
        {
            return problemAt (start, "the image holds more messages than there is memory to keep track of ("
                                         + juce::String ((juce::uint64) messageEnds.size()) + " found before byte "
                                         + juce::String (start) + ")");
        }
    }

    if (messageEnds.size() < 2 && whole)
        return problemAt (0, "the image is a single message");

    SysexImageCheck result;
    result.isSendable = true;
    result.messageCount = (juce::uint32) messageEnds.size();
    result.messageEnds = std::move (messageEnds);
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
