/*
 * Checks the embedded firmware image against the message layout it has to follow. The bytes are
 * cut into messages at the 0xF0 and 0xF7 marks, and the cut messages are then compared by length,
 * header and data. The expected numbers depend on one another: 2 messages of 9 bytes and 295 of
 * 160 make 47,218. A last test ties the embedded bytes to the image file and its generator.
 */
#include "firmware/OrbelundFirmwareClass.h"
#include "support/Patience.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
using Message = std::vector<unsigned char>;

// Cuts an image by the layout rules: each message from its 0xF0 to the first 0xF7 after it.
std::vector<Message> cutIntoMessages (const unsigned char* bytes, size_t size)
{
    std::vector<Message> messages;
    size_t start = 0;

    while (start < size)
    {
        EXPECT_EQ (bytes[start], 0xf0) << "message " << messages.size() << " at offset " << start;
        auto end = start;

        while (end < size && bytes[end] != 0xf7)
            ++end;

        EXPECT_LT (end, size) << "message " << messages.size() << " has no 0xF7";
        // Without a closing 0xF7, end equals size: the clamp keeps the copy inside the image, and
        // start then reaches size, which ends the loop. The checks are EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        end = std::min (end, size - 1);
        messages.emplace_back (bytes + start, bytes + end + 1);
        start = end + 1;
    }

    return messages;
}

juce::MemoryBlock readFile (const juce::File& file)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
    return block;
}
} // namespace

TEST (BuiltInImage, RecordDescribesTheImage)
{
    OrbelundFirmwareClass image;

    EXPECT_EQ (image.getSize(), 47218u);
    EXPECT_EQ (image.getProduct(), "Orbelund");
    EXPECT_EQ (image.getVersion(), "1.1.01");
    EXPECT_EQ (image.getRevision(), 353);
    EXPECT_EQ (image.getFullSpeed(), 0);

    image.setProduct ("Plinx");
    image.setFullSpeed (1);
    EXPECT_EQ (image.getTitle(), "Plinx version 1.1.01 - R353");
    EXPECT_EQ (image.getFullSpeed(), 1);
    EXPECT_EQ (image.getVersion(), "1.1.01");
}

TEST (BuiltInImage, FollowsTheMessageLayout)
{
    OrbelundFirmwareClass image;
    const auto messages = cutIntoMessages (image.getCodePtr(), image.getSize());

    ASSERT_EQ (messages.size(), 297u);

    const Message manufacturer (messages[0].begin() + 1, messages[0].begin() + 4);
    EXPECT_EQ (manufacturer[0], 0x00);

    for (size_t i = 0; i < messages.size(); ++i)
    {
        const auto& m = messages[i];
        const bool opening = i == 0, closing = i == messages.size() - 1;
        SCOPED_TRACE ("message " + std::to_string (i));

        ASSERT_EQ (m.size(), opening || closing ? 9u : 160u);
        EXPECT_EQ (Message (m.begin() + 1, m.begin() + 4), manufacturer);
        EXPECT_EQ (m[4], 0x00);
        EXPECT_EQ (m[5], 0x75);
        EXPECT_EQ (m[6], opening ? 0x51 : 0x52);
        EXPECT_EQ (m[7], opening || closing ? 0x01 : 0x00);
        EXPECT_EQ (m.back(), 0xf7);

        // Between 0xF0 and 0xF7 MIDI allows only values below 0x80; a higher one would be taken
        // for a status byte.
        for (size_t b = 1; b + 1 < m.size(); ++b)
            ASSERT_LT (m[b], 0x80) << "byte " << b;
    }
}

TEST (BuiltInImage, DeviceDataVariesFromByteToByte)
{
    OrbelundFirmwareClass image;
    const auto messages = cutIntoMessages (image.getCodePtr(), image.getSize());
    ASSERT_EQ (messages.size(), 297u);

    // A reader that slips by one byte must see different data: no run of equal bytes, and
    // no two data messages alike.
    int equalNeighbours = 0;

    for (size_t i = 1; i + 1 < messages.size(); ++i)
    {
        for (size_t b = 9; b < 159; ++b)
            equalNeighbours += messages[i][b] == messages[i][b - 1] ? 1 : 0;

        // Each data message is compared with the one after it; the last, message 295, wraps round
        // to message 1.
        EXPECT_NE (messages[i], messages[i + 1 < messages.size() - 1 ? i + 1 : 1]);
    }

    // 295 data messages with 150 comparisons each make 44,250 pairs; fewer than 691 of them, about
    // one in 64, may be equal.
    EXPECT_LT (equalNeighbours, 295 * 150 / 64);
}

TEST (BuiltInImage, EmbeddedBytesEqualTheFileAndItsGenerator)
{
    OrbelundFirmwareClass image;
    const juce::MemoryBlock embedded (image.getCodePtr(), image.getSize());

    EXPECT_EQ (embedded, readFile (juce::File (BRELLOMAT_BUILTIN_IMAGE)));

    const TempFolder temp;
    const auto regenerated = temp.file ("regenerated.syx");
    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray { BRELLOMAT_IMAGE_GENERATOR, regenerated.getFullPathName() }));
    // The exit code and the written file are looked at only after the process has ended.
    ASSERT_TRUE (generator.waitForProcessToFinish (patience));
    ASSERT_EQ (generator.getExitCode(), 0u);
    EXPECT_EQ (readFile (regenerated), embedded);
}
