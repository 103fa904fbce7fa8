#include "firmware/SysexImageCheck.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

namespace
{
/** An image of this many bytes, zeros but where it is written to, that takes no memory
    beyond the pages written: the pages never written read from the system's one zero page. */
struct ZeroImage
{
    explicit ZeroImage (size_t byteCount)
        : size (byteCount),
          pages (mmap (nullptr, byteCount, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }

    ~ZeroImage()
    {
        if (pages != MAP_FAILED)
            munmap (pages, size);
    }

    unsigned char* bytes() const { return static_cast<unsigned char*> (pages); }

    const size_t size;
    void* const pages;
};
} // namespace

TEST (SysexImageCheck, AMessageLongerThanTheLargestThatCanBeSentIsRefused)
{
    struct Case
    {
        const char* name;
        juce::uint64 firstMessage; // its length, 0xF0 to 0xF7; a 3-byte message follows
        bool sendable;
    };

    const Case cases[] = {
        { "the largest", largestSysexMessage, true },
        { "a byte longer", (juce::uint64) largestSysexMessage + 1, false },
        { "2 GiB and more", ((juce::uint64) 1 << 31) + 4096, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZeroImage image ((size_t) c.firstMessage + 3);
        ASSERT_NE (image.pages, MAP_FAILED);

        auto* bytes = image.bytes();
        bytes[0] = 0xf0;
        bytes[c.firstMessage - 1] = 0xf7;
        bytes[c.firstMessage] = 0xf0;
        bytes[c.firstMessage + 1] = 0x01;
        bytes[c.firstMessage + 2] = 0xf7;

        const auto check = checkSysexImage (bytes, (juce::uint32) image.size);
        EXPECT_EQ (check.isSendable, c.sendable) << check.problem;

        if (c.sendable)
        {
            EXPECT_EQ (check.messageCount, 2u);
        }
        else
        {
            EXPECT_EQ (check.offset, 0u);
            EXPECT_EQ (check.problem, "the message that begins at byte 0 is longer than 2147483647 bytes, the largest "
                                      "message Brellomat can send");
        }
    }
}
