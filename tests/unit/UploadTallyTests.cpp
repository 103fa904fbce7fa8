/*
 * Checks the counts an upload reports while it runs, and the estimate of its pauses. Real uploads
 * go through an observed transport whose hook reads the tally just before each send, so the counts
 * are seen between messages and not only at the end. Each upload runs in its own thread, and the
 * results are read once that thread has stopped.
 */
#include "support/Pauses.h"
#include "support/UploadRig.h"
#include "upload/BasicSysexProtocolClass.h"

#include <gtest/gtest.h>

TEST (UploadTally, PausesForMessagesTogether)
{
    struct Case
    {
        juce::uint32 bytes, messages;
        bool fullSpeed;
        juce::uint32 pauses;
    };

    // At the normal pace the division is done once, on the total: 47218 / 3 + 2970 = 18709.
    // Message by message, 160 / 3 is cut to 53 each time, which loses about 98 ms over the 295
    // long messages.
    const Case cases[] = {
        { 47218, 297, true, 297 * 15 }, // the built-in image
        { 47218, 297, false, 47218 / 3 + 2970 }, // its limits sum to 18,611: within a millisecond a message
        { 9, 1, false, 13 },
        { 160, 1, false, 63 },
        { 0, 0, false, 0 },
        { 0, 0, true, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BasicSysexProtocolClass::pausesFor (c.bytes, c.messages, c.fullSpeed), c.pauses)
            << c.bytes << " bytes in " << c.messages << (c.fullSpeed ? " at full speed" : "");
}

TEST (UploadTally, CountsEachWholeMessageAsItGoesOut)
{
    VirtualPorts ports (1);
    ObservedTransport transport;
    transport.setOutputDevice (1);
    pumpMessages();

    const std::vector<size_t> lengths { 9, 40, 100, 9 };
    BytesImage image (sysexImage (lengths));
    BasicSysexProtocolClass protocol (&transport, &image);

    std::vector<BasicSysexProtocolClass::Tally> beforeEachSend;
    transport.beforeSend = [&] (size_t) { beforeEachSend.push_back (protocol.getTally()); };

    for (int run = 1; run <= 2; ++run) // a second upload counts from 0 again
    {
        SCOPED_TRACE ("upload " + std::to_string (run));
        // Without this the second upload would add to the first one's four entries and the size
        // check would fail.
        beforeEachSend.clear();
        protocol.Upload();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return !protocol.isThreadRunning(); }));

        ASSERT_EQ (beforeEachSend.size(), lengths.size());
        juce::uint32 bytes = 0;

        for (size_t k = 0; k < lengths.size(); ++k)
        {
            // Before message k the tally covers the k messages already out: at k = 2 that is 9 +
            // 40 = 49 bytes, with the pause of the 40-byte message.
            const auto& t = beforeEachSend[k];
            EXPECT_EQ (t.messagesSent, k) << "before message " << k;
            EXPECT_EQ (t.bytesSent, bytes) << "before message " << k;
            EXPECT_EQ (t.messageCount, 4u);
            EXPECT_EQ (t.byteCount, 158u);
            EXPECT_EQ (t.pauseAfterLast, k == 0 ? 0 : pauseLimitMs (lengths[k - 1], false)) << "before message " << k;
            bytes += (juce::uint32) lengths[k];
        }

        const auto last = protocol.getTally();
        EXPECT_EQ (last.messagesSent, 4u);
        EXPECT_EQ (last.bytesSent, 158u);
        EXPECT_EQ (last.pauseAfterLast, 13u);
        EXPECT_GE (juce::Time::getMillisecondCounter() - last.lastSendTime, 13u); // the last pause ran out
        EXPECT_TRUE (protocol.hasCompleted());
    }
}

TEST (UploadTally, RefusedImageHasNoMessagesToCount)
{
    VirtualPorts ports (1);
    ObservedTransport transport;
    transport.setOutputDevice (1);
    pumpMessages();

    auto bytes = sysexImage ({ 9, 40, 9 });
    // Byte 20 lies in the second message, which spans bytes 9 to 48. The first message is well
    // formed, yet it must not go out either: the image is refused as a whole.
    bytes[20] = 0x9a; // a data byte of 0x80 or above
    BytesImage image (bytes);
    BasicSysexProtocolClass protocol (&transport, &image);

    protocol.Upload();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !protocol.isThreadRunning(); }));

    const auto tally = protocol.getTally();
    EXPECT_EQ (tally.messageCount, 0u);
    EXPECT_EQ (tally.messagesSent, 0u);
    // The size of the image, 9 + 40 + 9, is still reported although no messages are counted.
    EXPECT_EQ (tally.byteCount, 58u);
    EXPECT_EQ (transport.sends, 0u);
}
