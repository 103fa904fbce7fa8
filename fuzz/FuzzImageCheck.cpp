// libFuzzer target for the image check: any bytes in, no crash, no read outside the image,
// a verdict and a message count that agree with a plain second reading of the layout rules,
// and first bytes whose own check finds a problem exactly where the whole image's check finds
// the same one, whenever those bytes alone show it.

#include "firmware/SysexImageCheck.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace
{
/** The layout rules read the simplest way: every message F0 … F7 with data below 0x80,
    nothing around them. */
struct Layout
{
    size_t messages = 0; // whole messages before the first bad byte, or in all
    bool hasBadByte = false; // a byte that is not F0 where a message must begin, or 0x80 or above inside one
    size_t badByteAt = 0;
    bool endsInsideAMessage = false;

    bool isSendable() const { return !hasBadByte && !endsInsideAMessage && messages >= 2; }
};

Layout walk (const unsigned char* bytes, size_t size)
{
    Layout layout;
    bool inMessage = false;

    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = bytes[i];
        const bool bad = inMessage ? (byte >= 0x80 && byte != 0xf7) : byte != 0xf0;

        if (bad)
        {
            layout.hasBadByte = true;
            layout.badByteAt = i;
            return layout;
        }

        if (inMessage && byte == 0xf7)
            ++layout.messages;

        inMessage = inMessage ? byte != 0xf7 : true;
    }

    layout.endsInsideAMessage = inMessage;
    return layout;
}

SysexImageCheck checkStart (const unsigned char* data, size_t firstBytes)
{
    return checkSysexImageStart (firstBytes == 0 ? nullptr : data, (juce::uint32) firstBytes);
}

bool sameProblem (const SysexImageCheck& a, const SysexImageCheck& b)
{
    return !a.isSendable && !b.isSendable && a.problem == b.problem && a.offset == b.offset;
}

// The first bytes that the app reads of a file before it decides whether to read on.
constexpr size_t headOfAFile = 64 * 1024;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size)
{
    const auto check = checkSysexImage (size == 0 ? nullptr : data, (juce::uint32) size);
    const auto layout = walk (data, size);

    if (check.isSendable != layout.isSendable())
        std::abort();

    if (check.isSendable && check.messageCount != layout.messages)
        std::abort();

    if (check.isSendable == check.problem.isNotEmpty() || (check.offset >= size && size != 0))
        std::abort();

    // A bad byte is the whole check's problem, and any first bytes that hold it show it too.
    if (layout.hasBadByte)
    {
        if (check.offset != layout.badByteAt)
            std::abort();

        for (const auto firstBytes : { layout.badByteAt + 1, std::min (size, headOfAFile), size })
            if (firstBytes > layout.badByteAt && !sameProblem (checkStart (data, firstBytes), check))
                std::abort();
    }

    // First bytes never find a problem the whole image does not have, and count what they hold.
    for (const auto firstBytes : { size / 3, size / 2, size == 0 ? 0 : size - 1, std::min (size, headOfAFile) })
    {
        const auto start = checkStart (data, firstBytes);

        if (!start.isSendable && (!sameProblem (start, check) || start.offset >= firstBytes))
            std::abort();

        if (start.isSendable && start.messageCount != walk (data, firstBytes).messages)
            std::abort();
    }

    return 0;
}
