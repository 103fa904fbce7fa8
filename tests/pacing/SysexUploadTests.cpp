#include "firmware/OrbelundFirmwareClass.h"
#include "support/Pauses.h"
#include "support/UploadRig.h"
#include "upload/BasicSysexProtocolClass.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace
{
/** The SysEx protocol sending an image through virtual output port 2 of 3. */
struct SysexRig
{
    explicit SysexRig (FirmwareBaseClass& imageToSend)
        : image (imageToSend)
    {
        transport.setOutputDevice (2);
        pumpMessages();
        transport.observe = [this]
        {
            return ObservedTransport::Observation { protocol.getProgress(), protocol.getProgressText(),
                                                    transport.isEnabled(), juce::Time::getMillisecondCounter() };
        };
    }

    bool uploadToTheEnd (int timeoutMilliseconds = patience)
    {
        counterAtStart = juce::Time::getMillisecondCounter();
        protocol.Upload();
        return waitForThreadEnd (timeoutMilliseconds);
    }

    bool waitForThreadEnd (int timeoutMilliseconds = patience)
    {
        return pumpMessagesUntil ([this] { return !protocol.isThreadRunning(); }, timeoutMilliseconds);
    }

    std::vector<TestMidiService::SentMessage> sent() const { return ports.service.sentTo (1); }

    juce::uint32 counterAtStart = 0;
    VirtualPorts ports { 3 };
    ObservedTransport transport;
    FirmwareBaseClass& image;
    BasicSysexProtocolClass protocol { &transport, &image };
};

// On the millisecond counter, each pause is measured from a reading taken just before its
// send, so the k-th send comes no sooner than the sum of the limits of the pauses before it,
// counted from a reading taken before the upload started. Unlike the gap between two sends,
// this cannot be blurred by the thread being held up between the reading and the send.
void expectCounterAtLeastTheSumOfLimits (juce::uint32 counterAtStart,
                                         const std::vector<ObservedTransport::Observation>& seen,
                                         const std::vector<size_t>& lengths, bool fullSpeed)
{
    ASSERT_EQ (seen.size(), lengths.size());
    juce::int64 sumOfLimits = 0;

    for (size_t k = 0; k < seen.size(); ++k)
    {
        ASSERT_GE ((juce::int64) (seen[k].counter - counterAtStart), sumOfLimits) << "message " << k;
        sumOfLimits += pauseLimitMs (lengths[k], fullSpeed);
    }
}
} // namespace

TEST (SysexUpload, PauseLimits)
{
    struct Case
    {
        juce::uint32 length, normal, full;
    };

    const Case cases[] = { { 9, 13, 15 },  { 10, 13, 15 }, { 11, 13, 15 },  { 12, 14, 15 }, { 15, 15, 15 },
                           { 17, 15, 15 }, { 18, 16, 15 }, { 160, 63, 15 }, { 162, 64, 15 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (BasicSysexProtocolClass::pauseLimit (c.length, false), c.normal) << c.length;
        EXPECT_EQ (BasicSysexProtocolClass::pauseLimit (c.length, true), c.full) << c.length;
    }
}

TEST (SysexUpload, BuiltInImageAtFullSpeed)
{
    OrbelundFirmwareClass image;
    image.setFullSpeed (1);
    SysexRig rig (image);
    QuitWatch quit;

    ASSERT_TRUE (rig.uploadToTheEnd());
    pumpMessages();

    const auto sent = rig.sent();
    ASSERT_EQ (sent.size(), 297u);

    std::vector<size_t> expectedLengths (297, 160);
    expectedLengths.front() = expectedLengths.back() = 9;
    EXPECT_EQ (lengthsOf (sent), expectedLengths);
    EXPECT_EQ (joined (sent), Bytes (image.getCodePtr(), image.getCodePtr() + image.getSize()));
    expectGapsAtLeastTheirLimits (sent, true);
    expectCounterAtLeastTheSumOfLimits (rig.counterAtStart, rig.transport.observations, expectedLengths, true);

    EXPECT_TRUE (rig.ports.service.sentTo (0).empty());
    EXPECT_TRUE (rig.ports.service.sentTo (2).empty());
    EXPECT_EQ (rig.protocol.getProgress(), 1.0);
    EXPECT_EQ (rig.protocol.getProgressText(), "Update completed");
    EXPECT_TRUE (rig.transport.isEnabled());
    EXPECT_EQ (quit.requests, 0);

    // Before each send the component was disabled and the status read "Uploading firmware";
    // the reporter reads 1.0 from the 296th message on (99.5 % of the bytes had gone), yet
    // messages 296 and 297 still went out, and "Update completed" came only after the last.
    const auto& seen = rig.transport.observations;
    ASSERT_EQ (seen.size(), 297u);

    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_FALSE (seen[i].componentEnabled) << i;
        EXPECT_EQ (seen[i].status, "Uploading firmware") << i;
        EXPECT_EQ (seen[i].progress == 1.0, i >= 295) << i;
    }
}

TEST (SysexUpload, SmallImageAtNormalPace)
{
    BytesImage image (sysexImage ({ 9, 11, 12, 30, 160, 48, 9 }));
    SysexRig rig (image);

    ASSERT_TRUE (rig.uploadToTheEnd());

    const auto sent = rig.sent();
    EXPECT_EQ (lengthsOf (sent), (std::vector<size_t> { 9, 11, 12, 30, 160, 48, 9 }));
    EXPECT_EQ (joined (sent), image.bytes);
    expectGapsAtLeastTheirLimits (sent, false);
    expectCounterAtLeastTheSumOfLimits (rig.counterAtStart, rig.transport.observations, lengthsOf (sent), false);
    EXPECT_EQ (rig.protocol.getProgressText(), "Update completed");
}

TEST (SysexUpload, UploadAfterCompletionStartsAgainFromTheFirstByte)
{
    BytesImage image (sysexImage ({ 9, 20, 9 }), 1);
    SysexRig rig (image);

    ASSERT_TRUE (rig.uploadToTheEnd());
    ChangeLog reports (rig.protocol);
    ASSERT_TRUE (rig.uploadToTheEnd());
    pumpMessages();

    const auto sent = rig.sent();
    EXPECT_EQ (lengthsOf (sent), (std::vector<size_t> { 9, 20, 9, 9, 20, 9 }));
    EXPECT_EQ (joined (sent), joined ({ sent[0], sent[1], sent[2], sent[0], sent[1], sent[2] }));
    EXPECT_EQ (rig.transport.observations[3].progress, 0.0); // reset before the first message
    EXPECT_GE (reports.calls, 1);
    EXPECT_EQ (rig.protocol.getProgress(), 1.0);
}

TEST (SysexUpload, AutoupdateAsksToQuitOnceAfterCompletion)
{
    BytesImage image (sysexImage ({ 9, 20, 9 }), 1);
    SysexRig rig (image);
    QuitWatch quit;
    rig.protocol.onUploadEnd = requestApplicationQuit; // as the window sets it under --autoupdate

    std::atomic<bool> completedWhenAsked { false };
    std::atomic<juce::int64> askedAt { 0 };
    setQuitRequestHandler (
        [&]
        {
            askedAt = VirtualMidiService::nowMicroseconds();
            completedWhenAsked = rig.protocol.getProgressText() == "Update completed" && rig.transport.isEnabled();
            ++quit.requests;
        });

    ASSERT_TRUE (rig.uploadToTheEnd());
    EXPECT_EQ (quit.requests, 1);
    EXPECT_TRUE (completedWhenAsked);

    // The pedal gets the last message's pause too before the update counts as done.
    EXPECT_GE (askedAt - rig.sent().back().microseconds, shortestGapMicroseconds (9, true));
}

TEST (SysexUpload, PauseRunsFromTheEndOfTheSend)
{
    // A thread held up after it started a send and before the message left (another
    // process on the CPU, a page fault) must not shorten the gap the pedal sees next.
    BytesImage image (sysexImage ({ 9, 20, 20, 20, 9 }), 1);
    SysexRig rig (image);
    rig.transport.beforeSend = [] (size_t number)
    {
        if (number == 2 || number == 4)
            juce::Thread::sleep (40);
    };

    ASSERT_TRUE (rig.uploadToTheEnd());
    ASSERT_EQ (rig.sent().size(), 5u);
    expectGapsAtLeastTheirLimits (rig.sent(), true);
}

TEST (SysexUpload, ProgressIsReportedWithinThePauseAndTheLastOnlyAfterIt)
{
    {
        // A pause far longer than the test waits: the progress of the message before it
        // can only be seen if it was reported inside the pause.
        BytesImage image (sysexImage ({ 9, longPauseMessageLength, 9 }));
        SysexRig rig (image);

        rig.protocol.Upload();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.protocol.getProgress() == 1.0; }));
        EXPECT_EQ (rig.sent().size(), 2u);
        EXPECT_FALSE (rig.transport.isEnabled());
        rig.protocol.signalThreadShouldExit();
        EXPECT_TRUE (rig.waitForThreadEnd());
    }

    {
        // The last message counts only once its pause has run out.
        BytesImage image (sysexImage ({ 9, 9, 300 })); // 110 ms after the 300-byte message
        SysexRig rig (image);
        std::atomic<juce::uint32> lastSentAt { 0 };
        rig.transport.afterSend = [&] (size_t number)
        {
            if (number == 3)
                lastSentAt = juce::Time::getMillisecondCounter();
        };

        rig.protocol.Upload();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.protocol.getProgress() == 1.0; }));
        const auto seenAt = juce::Time::getMillisecondCounter();

        ASSERT_NE (lastSentAt.load(), 0u);
        EXPECT_GE (seenAt - lastSentAt, 110u);
        EXPECT_TRUE (rig.waitForThreadEnd());
        EXPECT_EQ (rig.protocol.getProgressText(), "Update completed");
    }
}

TEST (SysexUpload, PortThatGoesAwayStopsTheUploadBetweenMessages)
{
    // Sending reports nothing back: without a look at the device between messages, an
    // upload to an unplugged pedal would go on to "Update completed".
    const std::vector<size_t> lengths { 9, 160, 160, 160, 9 };

    for (size_t goneAfter : { 0, 1, 3, 5 })
    {
        SCOPED_TRACE ("gone after message " + std::to_string (goneAfter));
        BytesImage image (sysexImage (lengths), 1);
        SysexRig rig (image);
        QuitWatch quit;
        rig.protocol.onUploadEnd = requestApplicationQuit; // as the window sets it under --autoupdate
        ChangeLog transportChanges (rig.transport);

        if (goneAfter == 0)
            rig.ports.service.unplugOutput (1);

        rig.transport.afterSend = [&rig, goneAfter] (size_t number)
        {
            if (number == goneAfter)
                rig.ports.service.unplugOutput (1);
        };

        ASSERT_TRUE (rig.uploadToTheEnd());
        pumpMessages();

        EXPECT_EQ (lengthsOf (rig.sent()), std::vector<size_t> (lengths.begin(), lengths.begin() + (long) goneAfter));
        EXPECT_EQ (rig.protocol.getProgressText(),
                   "Update failed: the MIDI port went away after " + juce::String ((int) goneAfter) + " of 5 messages");
        EXPECT_FALSE (rig.protocol.hasCompleted());
        EXPECT_EQ (rig.protocol.getProgress(), 0.0);
        EXPECT_TRUE (rig.transport.isEnabled());
        EXPECT_EQ (transportChanges.calls, 1);
        EXPECT_EQ (quit.requests, 0);
    }
}

TEST (SysexUpload, SendThatFailsStopsTheUploadAndSaysWhy)
{
    // A message the port could not send whole must never be followed by another, nor by
    // "Update completed": the pedal would be left with a hole in its firmware.
    const std::vector<size_t> lengths { 9, 160, 160, 160, 9 };

    struct Case
    {
        size_t failingSend; // from 1
        bool unplugged; // the device goes during the send, else it refuses the message
        const char* status;
    };

    const Case cases[] = {
        { 1, false, "Update failed: message 1 of 5 did not reach the MIDI port (Input/output error)" },
        { 3, false, "Update failed: message 3 of 5 did not reach the MIDI port (Input/output error)" },
        { 5, false, "Update failed: message 5 of 5 did not reach the MIDI port (Input/output error)" },
        { 3, true, "Update failed: the MIDI port went away after 2 of 5 messages" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        BytesImage image (sysexImage (lengths), 1);
        SysexRig rig (image);
        QuitWatch quit;
        rig.protocol.onUploadEnd = requestApplicationQuit; // as the window sets it under --autoupdate
        ChangeLog transportChanges (rig.transport);

        rig.transport.beforeSend = [&rig, &c] (size_t number)
        {
            if (number != c.failingSend)
                return;

            if (c.unplugged)
                rig.ports.service.unplugOutput (1);
            else
                rig.ports.service.refuseSends (1, "Input/output error");
        };

        ASSERT_TRUE (rig.uploadToTheEnd());
        pumpMessages();

        EXPECT_EQ (rig.transport.sends, c.failingSend); // nothing tried after it
        EXPECT_EQ (lengthsOf (rig.sent()),
                   std::vector<size_t> (lengths.begin(), lengths.begin() + (long) c.failingSend - 1));
        EXPECT_EQ (rig.protocol.getProgressText(), c.status);
        EXPECT_FALSE (rig.protocol.hasCompleted());
        EXPECT_EQ (rig.protocol.getProgress(), 0.0);
        EXPECT_TRUE (rig.transport.isEnabled());
        EXPECT_EQ (transportChanges.calls, 1);
        EXPECT_EQ (quit.requests, 0);
    }
}

TEST (SysexUpload, RefusedImageSendsNothingAndLetsThePanelStartAgain)
{
    const Bytes broken[] = {
        {},
        sysexMessage (160),
        []
        {
            auto image = sysexImage ({ 9, 160, 9 });
            image[100] = 0x9a;
            return image;
        }(),
        []
        {
            auto image = sysexImage ({ 9, 160, 9 });
            image.pop_back();
            return image;
        }(),
        []
        {
            auto image = sysexImage ({ 9, 160, 9 });
            image.push_back (0x00);
            return image;
        }(),
    };

    for (const auto& bytes : broken)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), (int) bytes.size()).substring (0, 40).toStdString());
        BytesImage image (bytes);
        SysexRig rig (image);
        QuitWatch quit;
        rig.protocol.onUploadEnd = requestApplicationQuit; // as the window sets it under --autoupdate
        ChangeLog transportChanges (rig.transport);

        ASSERT_TRUE (rig.uploadToTheEnd());
        pumpMessages();

        EXPECT_TRUE (rig.sent().empty());
        EXPECT_TRUE (rig.protocol.getProgressText().startsWith ("Image not sent: ")) << rig.protocol.getProgressText();
        EXPECT_EQ (rig.protocol.getProgress(), 0.0);
        EXPECT_TRUE (rig.transport.isEnabled());
        EXPECT_EQ (transportChanges.calls, 1);
        EXPECT_EQ (quit.requests, 0);
    }
}

//==============================================================================
TEST (SysexUploadConcurrency, UploadWhileSendingChangesNothing)
{
    BytesImage image (sysexImage ({ 9, 160, 160, 160, 9 }));
    SysexRig rig (image);

    rig.protocol.Upload();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.sent().size() >= 2; }));
    rig.protocol.Upload();
    rig.protocol.Upload();
    ASSERT_TRUE (rig.waitForThreadEnd());

    EXPECT_EQ (lengthsOf (rig.sent()), (std::vector<size_t> { 9, 160, 160, 160, 9 }));
    EXPECT_EQ (rig.protocol.getProgressText(), "Update completed");
}

TEST (SysexUploadConcurrency, ExitRequestDuringAPauseEndsWithoutCompleting)
{
    BytesImage image (sysexImage ({ 9, 160, 160, 160, 160, 9 }));
    SysexRig rig (image);
    QuitWatch quit;
    rig.protocol.onUploadEnd = requestApplicationQuit; // as the window sets it under --autoupdate

    rig.protocol.Upload();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.sent().size() >= 2; }));
    rig.protocol.signalThreadShouldExit();
    ASSERT_TRUE (rig.waitForThreadEnd());
    pumpMessages();

    const auto sentBeforeExit = rig.sent().size();
    EXPECT_LT (sentBeforeExit, 6u);
    EXPECT_EQ (rig.protocol.getProgressText(), "Uploading firmware");
    EXPECT_FALSE (rig.transport.isEnabled());
    EXPECT_GT (rig.protocol.getProgress(), 0.0); // the pass under way was reported
    EXPECT_EQ (quit.requests, 0);

    // The next upload starts from the first message with progress 0.
    rig.protocol.onUploadEnd = nullptr;
    ASSERT_TRUE (rig.uploadToTheEnd());
    const auto sent = rig.sent();
    ASSERT_EQ (sent.size(), sentBeforeExit + 6);
    EXPECT_EQ (sent[sentBeforeExit].bytes, sent[0].bytes);
    EXPECT_EQ (rig.transport.observations[sentBeforeExit].progress, 0.0);
    EXPECT_EQ (rig.protocol.getProgressText(), "Update completed");
}

TEST (SysexUploadConcurrency, EndsPromptlyWhereverItWaitsForTheMessageThread)
{
    // After message 1 the thread next asks for the message thread to disable the selector,
    // after message 2 to report the progress (0.99), after the last to enable the selector.
    const std::vector<size_t> lengths { 9, 3000, 3, 3, 3, 9 };

    for (size_t stopAfter : { 1, 2, 6 })
    {
        SCOPED_TRACE ("after message " + std::to_string (stopAfter));
        BytesImage image (sysexImage (lengths), 1);
        SysexRig rig (image);
        std::atomic<bool> reached { false };
        juce::WaitableEvent messageThreadDeaf;
        rig.transport.afterSend = [&reached, &messageThreadDeaf, stopAfter] (size_t number)
        {
            if (number == stopAfter)
            {
                reached = true;
                messageThreadDeaf.wait (patience);
            }
        };

        rig.protocol.Upload();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return reached.load(); }));

        // From here the message thread answers nothing, as while the close button waits: the
        // upload thread comes to its next request for the lock and waits there.
        messageThreadDeaf.signal();
        juce::Thread::sleep (200);
        rig.protocol.signalThreadShouldExit();
        EXPECT_TRUE (rig.protocol.waitForThreadToExit (patience));
        EXPECT_EQ (rig.sent().size(), stopAfter);
    }
}

TEST (SysexUploadConcurrency, ExitRequestEndsALongPauseAtOnce)
{
    // A pause far longer than the test waits: a thread that ends in that time can only
    // have been woken by the exit request.
    BytesImage image (sysexImage ({ 9, longPauseMessageLength, 9 }));
    SysexRig rig (image);

    rig.protocol.Upload();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.sent().size() == 2; }));
    rig.protocol.signalThreadShouldExit();

    EXPECT_TRUE (rig.protocol.waitForThreadToExit (patience));
    EXPECT_EQ (lengthsOf (rig.sent()), (std::vector<size_t> { 9, longPauseMessageLength }));
    EXPECT_EQ (rig.protocol.getProgressText(), "Uploading firmware");
    EXPECT_FALSE (rig.protocol.hasCompleted());
}

TEST (SysexUploadConcurrency, DestructionWaitsForTheSendUnderWay)
{
    VirtualPorts ports (1);
    ObservedTransport transport;
    transport.setOutputDevice (1);
    pumpMessages();
    BytesImage image (sysexImage ({ 9, 20, 9 }));

    {
        BasicSysexProtocolClass protocol (&transport, &image);
        transport.beforeSend = [] (size_t number)
        {
            if (number == 2)
                juce::Thread::sleep (3000); // a send that takes longer than any fixed wait
        };

        protocol.Upload();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return transport.sends == 2; }));
    } // asks the thread to exit while it is inside the second send

    EXPECT_EQ (lengthsOf (ports.service.sentTo (0)), (std::vector<size_t> { 9, 20 }));
}

TEST (SysexUploadConcurrency, EndsWhileTheMessageThreadWaitsForIt)
{
    // Messages short enough that the thread asks for the message-thread lock all the time.
    std::vector<size_t> lengths (400, 2);
    BytesImage image (sysexImage (lengths), 1);
    SysexRig rig (image);

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        rig.protocol.Upload();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.sent().size() > (size_t) attempt * 3 + 2; }));

        // What the main window's close button does: the thread must end before the wait
        // runs out, although it may be waiting for this very thread's lock.
        rig.protocol.signalThreadShouldExit();
        EXPECT_TRUE (rig.protocol.waitForThreadToExit (patience)) << "attempt " << attempt;
    }
}
