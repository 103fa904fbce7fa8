/*
 * Checks the upload that cuts an image into 64-byte blocks without regard to message boundaries,
 * run against one virtual port. Each test builds a rig, calls Upload() and pumps messages until
 * the expected blocks have been recorded, then compares their lengths, bytes and send times. The
 * sending thread stays alive between passes, so a further Upload() re-arms it and the recorded
 * blocks pile up across passes.
 */
#include "firmware/OrbelundFirmwareClass.h"
#include "support/UploadRig.h"
#include "upload/BasicProtocolClass.h"

#include <gtest/gtest.h>

namespace
{
struct BlockRig
{
    explicit BlockRig (FirmwareBaseClass& imageToSend)
        : image (imageToSend)
    {
        transport.setOutputDevice (1);
        pumpMessages();
    }

    // Both conditions are needed: the count is reached before the last block's wait is over, while
    // a progress of 1.0 may still be left from the pass before.
    bool waitForBlocks (size_t count, int timeoutMilliseconds = patience)
    {
        return pumpMessagesUntil ([&] { return sent().size() >= count && protocol.getProgress() == 1.0; },
                                  timeoutMilliseconds);
    }

    // The service counts ports from 0, so this is the port the constructor selects as 1.
    std::vector<TestMidiService::SentMessage> sent() const { return ports.service.sentTo (0); }

    // Members are destroyed in reverse order, so the protocol goes first, while the transport and
    // ports it uses still exist.
    VirtualPorts ports { 1 };
    ObservedTransport transport;
    FirmwareBaseClass& image;
    BasicProtocolClass protocol { &transport, &image };
};
} // namespace

TEST (BlockUpload, BuiltInImageGoesOutIn738Blocks)
{
    OrbelundFirmwareClass image;
    BlockRig rig (image);
    QuitWatch quit;
    rig.protocol.onUploadEnd = requestApplicationQuit; // as the window sets it under --autoupdate

    rig.protocol.Upload();
    ASSERT_TRUE (rig.waitForBlocks (738));
    pumpMessages (100);

    const auto sent = rig.sent();
    // 737 blocks of 64 bytes make 47168, and the last 50 bring the total to 47218.
    std::vector<size_t> expected (737, 64);
    expected.push_back (50);
    EXPECT_EQ (lengthsOf (sent), expected);
    EXPECT_EQ (joined (sent), Bytes (image.getCodePtr(), image.getCodePtr() + 47218));

    for (size_t i = 1; i < sent.size(); ++i)
        ASSERT_GE (sent[i].microseconds - sent[i - 1].microseconds, 16000) << "block " << i;

    // The thread idles, it does not end, and a completed pass asks nothing of the application.
    EXPECT_TRUE (rig.protocol.isThreadRunning());
    EXPECT_EQ (quit.requests, 0);
    EXPECT_TRUE (rig.transport.isEnabled());
    EXPECT_EQ (rig.protocol.getProgressText(), "");

    // Under autoupdate the quit request follows the exit request.
    rig.protocol.stopThread (patience);
    EXPECT_EQ (quit.requests, 1);
}

TEST (BlockUpload, ReArmingSendsTheImageAgainOnTheSameThread)
{
    BytesImage image (sysexImage ({ 100, 100 })); // 200 bytes: 64, 64, 64, 8
    BlockRig rig (image);

    rig.protocol.Upload();
    ASSERT_TRUE (rig.waitForBlocks (4));
    EXPECT_EQ (lengthsOf (rig.sent()), (std::vector<size_t> { 64, 64, 64, 8 }));

    ChangeLog reports (rig.protocol);
    rig.protocol.Upload();
    rig.protocol.Upload(); // while sending: nothing more
    ASSERT_TRUE (rig.waitForBlocks (8));
    // Pumping on gives a surplus block time to show up before the count is checked.
    pumpMessages (100);

    const auto sent = rig.sent();
    EXPECT_EQ (lengthsOf (sent), (std::vector<size_t> { 64, 64, 64, 8, 64, 64, 64, 8 }));
    EXPECT_EQ (joined (sent), joined ({ sent[0], sent[1], sent[2], sent[3], sent[0], sent[1], sent[2], sent[3] }));
    EXPECT_GE (reports.calls, 1);
    EXPECT_TRUE (rig.protocol.isThreadRunning());
}

TEST (BlockUpload, ShortImageIsOneBlockWhateverItsBytes)
{
    BytesImage image ({ 0x01, 0x80, 0xff, 0xf7, 0x00 });
    BlockRig rig (image);

    rig.protocol.Upload();
    ASSERT_TRUE (rig.waitForBlocks (1));
    pumpMessages (50);

    const auto sent = rig.sent();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].bytes, image.bytes);
}

TEST (BlockUpload, ReArmingAtOnceKeepsEveryWaitAt16Ms)
{
    BytesImage image (sysexImage ({ 100, 100 })); // 4 blocks a pass
    BlockRig rig (image);
    std::atomic<size_t> passEndedAt { 0 };
    rig.transport.afterSend = [&] (size_t number)
    {
        // The 200-byte image takes four blocks, so sends 4, 8, 12 and so on each close a pass.
        if (number % 4 == 0)
            passEndedAt = number;
    };

    rig.protocol.Upload();

    for (size_t pass = 1; pass <= 10; ++pass)
    {
        ASSERT_TRUE (pumpMessagesUntil ([&] { return passEndedAt == 4 * pass; }));

        // Without the message loop the thread stores 1.0 after the last block's wait and then
        // waits to broadcast it: re-armed right then, it goes on without its idle wait.
        for (int spins = 0; rig.protocol.getProgress() != 1.0 && spins < 10000; ++spins)
            juce::Thread::sleep (1);

        // The loop above gives up after 10000 sleeps, so a pass that never finishes fails here
        // instead of hanging.
        ASSERT_EQ (rig.protocol.getProgress(), 1.0);
        rig.protocol.Upload();
    }

    // The first upload and ten re-arms make 11 passes of 4 blocks, hence 44.
    ASSERT_TRUE (rig.waitForBlocks (44));
    const auto sent = rig.sent();

    for (size_t i = 1; i < sent.size(); ++i)
        ASSERT_GE (sent[i].microseconds - sent[i - 1].microseconds, 16000) << "block " << i;
}
