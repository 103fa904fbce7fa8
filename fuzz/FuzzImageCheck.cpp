// libFuzzer target for the image check: any bytes in, no crash, no read outside the image,
// a verdict that agrees with a plain second reading of the layout rules, and first bytes
// whose own check finds a problem only where the whole image's check finds the same one.

#include "firmware/SysexImageCheck.h"

#include <cstdlib>

namespace
{
// The layout rules read the simplest way: every message F0 … F7 with data below 0x80,
// nothing around them, at least two of them.
bool followsLayout (const unsigned char* bytes, size_t size)
{
    size_t messages = 0;
    bool inMessage = false;

    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = bytes[i];

        if (!inMessage)
        {
            if (byte != 0xf0)
                return false;

            inMessage = true;
        }
        else if (byte == 0xf7)
        {
            inMessage = false;
            ++messages;
        }
        else if (byte >= 0x80)
        {
            return false;
        }
    }

    return !inMessage && messages >= 2;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size)
{
    const auto check = checkSysexImage (size == 0 ? nullptr : data, (juce::uint32) size);

    if (check.isSendable != followsLayout (data, size))
        std::abort();

    for (const auto firstBytes : { size / 3, size / 2, size == 0 ? 0 : size - 1 })
    {
        const auto start = checkSysexImageStart (firstBytes == 0 ? nullptr : data, (juce::uint32) firstBytes);

        if (!start.isSendable
            && (check.isSendable || start.problem != check.problem || start.offset != check.offset
                || start.offset >= firstBytes))
            std::abort();
    }

    if (check.isSendable == check.problem.isEmpty() && (check.offset < size || size == 0))
        return 0;

    std::abort();
}
