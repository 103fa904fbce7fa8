#include "BasicSysexProtocolClass.h"
#include "firmware/SysexImageCheck.h"
#include "WakeOnTime.h"

#include <algorithm>
#include <thread>

BasicSysexProtocolClass::BasicSysexProtocolClass (InterfaceBaseClass* transportToUse, FirmwareBaseClass* imageToSend)
    : ProtocolBaseClass (transportToUse, imageToSend)
{
    addListener (this);
}

BasicSysexProtocolClass::~BasicSysexProtocolClass()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // No time limit: once asked to exit, the thread ends as soon as the send under way has
    // returned (the pause and every wait for the message thread give up at once), and a
    // thread killed in the middle of a send would leave the pedal half a message.
    stopThread (-1);
    removeListener (this);
}

void BasicSysexProtocolClass::Upload()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool running = isThreadRunning();
    const juce::ScopedLock sl (progressLock);

    if (running)
    {
        if (uploadProgress == 1.0)
        {
            uploadProgress = 0.0;
            setProgress (0.0);
        }

        return;
    }

    uploadProgress = 0.0;
    completed = false;
    failed = false;
    uploadStart = juce::Time::currentTimeMillis();
    uploadEnd = 0;
    setProgress (0.0);

    // The port open now is the upload's until it ends: nothing else is chosen meanwhile.
    transport->HoldOutput();
    startThread (Priority::normal);
}

juce::uint32 BasicSysexProtocolClass::pauseLimit (juce::uint32 messageLength, bool fullSpeed) noexcept
{
    return fullSpeed ? 15 : messageLength / 3 + 10;
}

juce::uint32 BasicSysexProtocolClass::pausesFor (juce::uint32 bytes, juce::uint32 messages, bool fullSpeed) noexcept
{
    // The limits summed; at the normal pace the thirds are taken of the bytes together.
    return fullSpeed ? messages * pauseLimit (0, true) : bytes / 3 + messages * pauseLimit (0, false);
}

BasicSysexProtocolClass::Tally BasicSysexProtocolClass::getTally() const
{
    const juce::ScopedLock sl (tallyLock);
    return tally;
}

void BasicSysexProtocolClass::pauseAfterMessage (juce::uint32 messageLength)
{
    // Measured from the moment the send returned, so a thread held up before or during the
    // send can never shorten the gap the pedal sees. The end is read on the steady clock,
    // not the millisecond counter: the counter floors, and a pause that began late in one
    // of its milliseconds would end up to a millisecond early. Neither the wait (which looks
    // at the clock again after a spurious wake-up) nor the look at the clock after it ends
    // before the limit; an exit request (the close button, a stop signal) ends both at once,
    // nothing being sent after it anyway.
    using namespace std::chrono;
    const auto end = sendReturnedAt + milliseconds (pauseLimit (messageLength, image->getFullSpeed() != 0));

    // A sleeping thread wakes some tens of microseconds after the time it asked for, more on
    // a virtual machine. So it asks to be woken that much before the end and spends what is
    // left, if anything, looking at the clock.
    const auto wakeAt = end - wakeLead;

    if (steady_clock::now() < wakeAt)
    {
        {
            std::unique_lock<std::mutex> hold (pauseLock);
            pauseEnds.wait_until (hold, wakeAt, [this] { return threadShouldExit(); });
        }

        learnWakeLead (steady_clock::now() - wakeAt);
    }

    while (steady_clock::now() < end && !threadShouldExit())
        std::this_thread::yield();
}

void BasicSysexProtocolClass::learnWakeLead (std::chrono::steady_clock::duration lateness)
{
    // A step towards each wake-up's lateness: the lead settles at their median, so that about
    // half of the wake-ups come before the end and look at the clock for a few microseconds,
    // and the others come a few microseconds after it. Bounded, as looking at the clock is
    // time on the processor.
    using namespace std::chrono;
    const auto step = lateness > wakeLead ? microseconds (2) : -microseconds (2);
    wakeLead = std::clamp<steady_clock::duration> (wakeLead + step, steady_clock::duration::zero(), maxWakeLead);
}

void BasicSysexProtocolClass::exitSignalSent()
{
    // Ends a pause under way. Taking the lock first, the request cannot fall between the
    // thread's look at it and its wait.
    const std::lock_guard<std::mutex> hold (pauseLock);
    pauseEnds.notify_all();
}

void BasicSysexProtocolClass::run()
{
    jassert (!juce::MessageManager::existsAndIsCurrentThread()); // it sleeps and takes the message-thread lock

    wakeOnTime();

    // Whichever way the upload ends, its port is let go and its end noted as the thread leaves.
    struct NoteTheEnd
    {
        InterfaceBaseClass& transport;
        std::atomic<juce::int64>& end;

        ~NoteTheEnd()
        {
            transport.ReleaseOutput();
            end = juce::Time::currentTimeMillis();
        }
    } noteTheEnd { *transport, uploadEnd };

    const auto check = checkImage();

    if (!check.isSendable)
    {
        refuseImage (check.problem);
        return;
    }

    setProgressText ("Uploading firmware");

    if (!sendEveryMessage (check) || threadShouldExit())
        return;

    // A device gone during the last pause may not have taken the last message in.
    if (outputWentAway (check.messageCount, check.messageCount))
        return;

    complete();
}

SysexImageCheck BasicSysexProtocolClass::checkImage()
{
    const juce::uint32 size = image->getSize();
    dataPtr = image->getCodePtr();

    auto check = checkSysexImage (dataPtr, size);

    const juce::ScopedLock sl (tallyLock);
    tally = { 0, check.isSendable ? check.messageCount : 0, 0, size, QvTimeGet(), 0 };
    return check;
}

bool BasicSysexProtocolClass::sendEveryMessage (const SysexImageCheck& check)
{
    const unsigned char* const first = image->getCodePtr();
    const juce::uint32 size = image->getSize();
    juce::uint32 bytesSent = 0;
    juce::uint32 messagesSent = 0;

    // What has to happen between two messages (the progress, the selector disabled, the look
    // for the device) is done as soon as a message has left, inside its pause, so that the
    // pause's end is followed by the send alone. The pause still counts from the end of the
    // send and is waited out whole, however long that work took. A device that goes after
    // the look is seen by the send.
    if (!readyForMessage (messagesSent, check.messageCount))
        return false;

    // The messages as the check found them, back to back from the first byte to the last.
    for (const auto messageEnd : check.messageEnds)
    {
        if (threadShouldExit())
            return false;

        const unsigned char* const message = dataPtr;
        dataPtr = first + messageEnd;
        const auto length = (juce::uint32) (dataPtr - message);

        if (!send (message, length))
        {
            sendFailed (messagesSent, check.messageCount);
            return false;
        }

        noteSent (++messagesSent, length);
        bytesSent += length;
        const auto fraction = (double) bytesSent / (double) size;

        if (messagesSent == check.messageCount)
        {
            // The last message counts once its pause has run out: completion follows it.
            pauseAfterMessage (length);
            reportProgress (fraction);
            break;
        }

        reportProgress (fraction);

        if (!readyForMessage (messagesSent, check.messageCount))
            return false;

        pauseAfterMessage (length);
    }

    return true;
}

bool BasicSysexProtocolClass::readyForMessage (juce::uint32 messagesSent, juce::uint32 messageCount)
{
    // The selector is disabled before every message, as the panel may have enabled it again
    // (it does once the rounded progress reads 1.0, with the last messages still to go).
    return setTransportEnabled (false) && !outputWentAway (messagesSent, messageCount);
}

bool BasicSysexProtocolClass::send (const unsigned char* message, juce::uint32 length)
{
    // The pause counts from here: the send returns once the message has left.
    if (transport->Tx (message, length) != 0)
        return false;

    sendReturnedAt = std::chrono::steady_clock::now();
    txTime = QvTimeGet();
    return true;
}

void BasicSysexProtocolClass::noteSent (juce::uint32 messagesSent, juce::uint32 length)
{
    const juce::ScopedLock sl (tallyLock);
    tally.messagesSent = messagesSent;
    tally.bytesSent += length;
    tally.lastSendTime = txTime;
    tally.pauseAfterLast = pauseLimit (length, image->getFullSpeed() != 0);
}

void BasicSysexProtocolClass::reportProgress (double fraction)
{
    setProgress (fraction);

    const juce::ScopedLock sl (progressLock);
    uploadProgress = fraction;
}

void BasicSysexProtocolClass::complete()
{
    // Let go before the end is seen, so that a port chosen as soon as it is is not refused.
    transport->ReleaseOutput();
    completed = true;
    setProgressText ("Update completed");
    dataPtr = image->getCodePtr();
    setTransportEnabled (true);

    if (onUploadEnd)
        onUploadEnd();
}

void BasicSysexProtocolClass::refuseImage (const juce::String& problem)
{
    // Nothing was sent. The status says why.
    transport->ReleaseOutput();
    failed = true;
    setProgressText ("Image not sent: " + problem);
    handBackToThePanel();
}

bool BasicSysexProtocolClass::outputWentAway (juce::uint32 messagesSent, juce::uint32 messageCount)
{
    // Not every path reports a message it lost, so the device is looked for before each one.
    if (transport->IsOutputPresent())
        return false;

    fail ("the MIDI port went away after " + juce::String (messagesSent) + " of " + juce::String (messageCount) +
          " messages");
    return true;
}

void BasicSysexProtocolClass::sendFailed (juce::uint32 messagesSent, juce::uint32 messageCount)
{
    // A device pulled out in the middle of a message makes the send fail: that is the
    // port going away, and said so.
    if (outputWentAway (messagesSent, messageCount))
        return;

    fail ("message " + juce::String (messagesSent + 1) + " of " + juce::String (messageCount) +
          " did not reach the MIDI port (" + transport->getTxError() + ")");
}

void BasicSysexProtocolClass::fail (const juce::String& why)
{
    // The progress goes back to 0 with the rest of a stopped upload, so that the panel, which
    // reads a progress between 0 and 1 as an upload under way, takes the selector back.
    setProgress (0.0);
    {
        const juce::ScopedLock sl (progressLock);
        uploadProgress = 0.0;
    }

    transport->ReleaseOutput();
    failed = true;
    setProgressText ("Update failed: " + why);
    handBackToThePanel();
}

void BasicSysexProtocolClass::handBackToThePanel()
{
    // The transport's change message tells the panel to enable its selector and update
    // button again, as after any change of port. It follows the reporter's own messages.
    if (setTransportEnabled (true))
        transport->sendChangeMessage();
}
