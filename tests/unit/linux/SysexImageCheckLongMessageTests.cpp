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
    // 2 GiB, 0xF0 to 0xF7, a byte more than one MIDI message can hold; a short message follows.
    const auto length = (size_t) largestSysexMessage + 1;
    ZeroImage image (length + 3);
    ASSERT_NE (image.pages, MAP_FAILED);

    auto* bytes = image.bytes();
    bytes[0] = 0xf0;
    bytes[length - 1] = 0xf7;
    bytes[length] = 0xf0;
    bytes[length + 1] = 0x01;
    bytes[length + 2] = 0xf7;

    const auto check = checkSysexImage (bytes, (juce::uint32) image.size);
    EXPECT_FALSE (check.isSendable);
    EXPECT_EQ (check.offset, 0u);
    EXPECT_EQ (check.problem, "the message that begins at byte 0 is longer than 2147483647 bytes, the largest message "
                              "Brellomat can send");
}
