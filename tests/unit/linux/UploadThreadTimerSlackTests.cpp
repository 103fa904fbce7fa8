#include "support/UploadRig.h"
#include "upload/BasicProtocolClass.h"
#include "upload/BasicSysexProtocolClass.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/prctl.h>

// Linux may wake a sleeping thread up to its timer slack late (50 µs unless asked), so that
// it can gather wake-ups. The upload thread's pauses are the pedal's timing: that thread asks
// for the least slack there is, and for itself only.

namespace
{
long timerSlackOfThisThread()
{
    return (long) prctl (PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
}

template <typename Protocol>
std::vector<long> slackAtEachSendOf (FirmwareBaseClass& image)
{
    VirtualPorts ports { 1 };
    ObservedTransport transport;
    transport.setOutputDevice (1);
    pumpMessages();

    std::vector<long> slack; // written on the upload thread, read once it has ended
    transport.afterSend = [&] (size_t) { slack.push_back (timerSlackOfThisThread()); };

    auto protocol = std::make_unique<Protocol> (&transport, &image);
    protocol->Upload();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return transport.sends >= 1; }));
    protocol.reset(); // ends the thread
    return slack;
}
} // namespace

TEST (UploadThreadTimerSlack, TheSendingThreadAsksForTheLeastAndNoOtherThreadChanges)
{
    const auto slackBefore = timerSlackOfThisThread();
    ASSERT_GT (slackBefore, 1) << "the test needs a thread with the usual slack to compare with";

    BytesImage image (sysexImage ({ 9, 20, 9 }), 1);
    const std::vector<std::pair<const char*, std::vector<long>>> protocols {
        { "SysEx", slackAtEachSendOf<BasicSysexProtocolClass> (image) },
        { "blocks", slackAtEachSendOf<BasicProtocolClass> (image) },
    };

    for (const auto& [name, slack] : protocols)
    {
        SCOPED_TRACE (name);
        ASSERT_FALSE (slack.empty());

        for (const auto atSend : slack)
            EXPECT_EQ (atSend, 1);
    }

    EXPECT_EQ (timerSlackOfThisThread(), slackBefore);
}
