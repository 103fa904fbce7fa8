/*
 * Checks the scan that decides whether a firmware image can be sent as SysEx messages, each from
 * 0xF0 to 0xF7, with nothing before, between or after them. checkSysexImage judges a complete
 * image and wants at least two messages; checkSysexImageStart judges only its first bytes and
 * refuses just what no later byte could mend. Both return the same kind of result: whether it can
 * be sent, the message count, where each message ends, and for a refusal an offset and a text. The
 * tests hold the two to the same verdict on the same image.
 */
#include "firmware/OrbelundFirmwareClass.h"
#include "firmware/SysexImageCheck.h"
#include "support/UploadRig.h"

#include <gtest/gtest.h>

TEST (SysexImageCheck, AcceptsWholeMessagesBackToBack)
{
    OrbelundFirmwareClass builtIn;
    const auto check = checkSysexImage (builtIn.getCodePtr(), builtIn.getSize());
    EXPECT_TRUE (check.isSendable) << check.problem;
    EXPECT_EQ (check.messageCount, 297u);
    EXPECT_TRUE (check.problem.isEmpty());

    // Lengths count both framing bytes, so 2 is a bare F0 F7 without data.
    const auto twoShort = sysexImage ({ 2, 3 });
    EXPECT_TRUE (checkSysexImage (twoShort.data(), (juce::uint32) twoShort.size()).isSendable);
}

TEST (SysexImageCheck, FindsWhereEachMessageEnds)
{
    // The upload sends by these ends alone: a wrong one sends a message cut or run together.
    struct Case
    {
        const char* name;
        Bytes image;
        bool whole; // checkSysexImage, else checkSysexImageStart
        std::vector<juce::uint32> ends;
    };

    // Each end is the offset just past a closing 0xF7, so it is also where the next message
    // begins: lengths 9, 20 and 9 give 9, 29 and 38.
    const auto good = sysexImage ({ 9, 20, 9 });
    auto goodThenJunk = good;
    goodThenJunk.push_back (0x00);

    const Case cases[] = {
        { "three messages", good, true, { 9, 29, 38 } },
        { "the shortest messages", sysexImage ({ 2, 2 }), true, { 2, 4 } },
        { "a start that ends inside a message", Bytes (good.begin(), good.begin() + 30), false, { 9, 29 } },
        { "a start inside the first message", Bytes (good.begin(), good.begin() + 5), false, {} },
        { "refused: junk after the messages", goodThenJunk, true, {} },
    };

    for (const auto& c : cases)
    {
        const auto check = c.whole ? checkSysexImage (c.image.data(), (juce::uint32) c.image.size())
                                   : checkSysexImageStart (c.image.data(), (juce::uint32) c.image.size());
        EXPECT_EQ (check.messageEnds, c.ends) << c.name;
        // A refused image reports no ends and a count of 0, even when whole messages came before
        // the fault, as with the junk after 38 good bytes.
        EXPECT_EQ (check.messageCount, check.isSendable ? c.ends.size() : 0u) << c.name;
    }

    OrbelundFirmwareClass builtIn;
    const auto ends = checkSysexImage (builtIn.getCodePtr(), builtIn.getSize()).messageEnds;
    ASSERT_EQ (ends.size(), 297u);
    // The second message is 169 - 9 = 160 bytes long, and the last end is the length of the whole
    // image.
    EXPECT_EQ (ends.front(), 9u);
    EXPECT_EQ (ends[1], 169u);
    EXPECT_EQ (ends.back(), 47218u);
}

TEST (SysexImageCheck, RefusesImagesThatCannotBeSentWhole)
{
    struct Case
    {
        const char* name;
        Bytes image;
        juce::uint32 offset;
        const char* problem;
    };

    // Takes the image by value, so the shared good image stays intact for the other cases.
    auto withByte = [] (Bytes image, size_t at, juce::uint8 value)
    {
        image[at] = value;
        return image;
    };
    auto appended = [] (Bytes image, Bytes tail)
    {
        image.insert (image.end(), tail.begin(), tail.end());
        return image;
    };
    const auto good = sysexImage ({ 9, 20, 9 }); // messages at 0, 9 and 29

    // For a wrong byte the offset is that byte's own; for an unclosed message it is where the
    // message begins: without its last byte the image is 37 bytes long, yet the offset is 29.
    const Case cases[] = {
        { "empty", {}, 0, "the image is empty" },
        { "junk before the first message", appended ({ 0x41 }, good), 0,
          "byte 0 is 0x41 where a message must begin with 0xF0" },
        { "missing final F7", Bytes (good.begin(), good.end() - 1), 29,
          "the message that begins at byte 29 has no closing 0xF7" },
        { "data byte of 0x80 or above", withByte (good, 15, 0x80), 15,
          "byte 15 is 0x80 inside the message that begins at byte 9" },
        { "nested F0", withByte (good, 12, 0xf0), 12, "byte 12 is 0xF0 inside the message that begins at byte 9" },
        { "bytes between messages", withByte (good, 9, 0x00), 9,
          "byte 9 is 0x00 where a message must begin with 0xF0" },
        { "trailing bytes", appended (good, { 0x00, 0x01 }), 38,
          "byte 38 is 0x00 where a message must begin with 0xF0" },
        { "trailing F0", appended (good, { 0xf0 }), 38, "the message that begins at byte 38 has no closing 0xF7" },
        { "a single message", sysexMessage (160), 0, "the image is a single message" },
    };

    for (const auto& c : cases)
    {
        const auto check = checkSysexImage (c.image.empty() ? nullptr : c.image.data(), (juce::uint32) c.image.size());
        EXPECT_FALSE (check.isSendable) << c.name;
        EXPECT_EQ (check.offset, c.offset) << c.name;
        EXPECT_EQ (check.problem, c.problem) << c.name;
    }
}

TEST (SysexImageCheck, FirstBytesTellTheProblemOfEveryImageThatBeginsWithThemOrNothingYet)
{
    struct Case
    {
        const char* name;
        Bytes start;
        Bytes rest; // bytes after the start: for an undecided start, ones that make an image
        bool decided;
        juce::uint32 offset;
        const char* problem;
    };

    const auto good = sysexImage ({ 9, 20, 9 });

    // A good image follows the decided starts to show that sound messages afterwards do not lift a
    // refusal. One whole message stays undecided, although alone it would be refused as a single
    // message, because another may follow.
    const Case cases[] = {
        { "junk first", { 0x4d, 0x5a }, good, true, 0, "byte 0 is 0x4D where a message must begin with 0xF0" },
        { "0x80 or above in the first message", { 0xf0, 0x01, 0x90 }, good, true, 2,
          "byte 2 is 0x90 inside the message that begins at byte 0" },
        { "a byte after a message", { 0xf0, 0x01, 0xf7, 0x00 }, good, true, 3,
          "byte 3 is 0x00 where a message must begin with 0xF0" },
        { "inside the first message", { 0xf0, 0x01, 0x02 }, { 0xf7, 0xf0, 0xf7 }, false, 0, "" },
        { "one whole message", { 0xf0, 0x01, 0xf7 }, { 0xf0, 0x02, 0xf7 }, false, 0, "" },
        { "two messages and a third begun", { 0xf0, 0xf7, 0xf0, 0xf7, 0xf0, 0x03 }, { 0xf7 }, false, 0, "" },
        { "nothing", {}, good, false, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = checkSysexImageStart (c.start.empty() ? nullptr : c.start.data(), (juce::uint32) c.start.size());
        auto whole = c.start;
        whole.insert (whole.end(), c.rest.begin(), c.rest.end());
        const auto wholeCheck = checkSysexImage (whole.data(), (juce::uint32) whole.size());

        EXPECT_EQ (start.isSendable, !c.decided);
        EXPECT_EQ (start.problem, c.problem);
        EXPECT_EQ (start.offset, c.offset);

        // What the start told holds for the whole image.
        EXPECT_EQ (wholeCheck.isSendable, !c.decided);
        // Same text and same offset, so a refusal made from the start alone can be reported as
        // final.
        EXPECT_EQ (wholeCheck.problem, c.problem);
        EXPECT_EQ (wholeCheck.offset, c.offset);
    }
}
