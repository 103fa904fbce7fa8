#include "BasicSysexProtocolClass.h"
#include "app/ProcessState.h"
#include "firmware/SysexImageCheck.h"

BasicSysexProtocolClass::BasicSysexProtocolClass (InterfaceBaseClass* transportToUse, FirmwareBaseClass* imageToSend)
    : ProtocolBaseClass (transportToUse, imageToSend)
{
    owner = this;
}

BasicSysexProtocolClass::~BasicSysexProtocolClass()
{
    stopThread (2000);
}

void BasicSysexProtocolClass::Upload()
{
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
    setProgress (0.0);
    startThread (Priority::normal);
}

juce::uint32 BasicSysexProtocolClass::pauseLimit (juce::uint32 messageLength, bool fullSpeed) noexcept
{
    return fullSpeed ? 15 : messageLength / 3 + 10;
}

void BasicSysexProtocolClass::pauseAfterMessage (juce::uint32 messageLength)
{
    // Polled rather than slept in one go, and measured from just before the send, so the
    // time the send took counts towards the pause. The exit request waits for its end.
    while (QvTimeElapsed (txTime) < pauseLimit (messageLength, image->getFullSpeed() != 0))
        juce::Thread::sleep (2);
}

void BasicSysexProtocolClass::run()
{
    const juce::uint32 size = image->getSize();
    const unsigned char* const first = image->getCodePtr();
    dataPtr = first;

    const auto check = checkSysexImage (first, size);

    if (!check.isSendable)
    {
        refuseImage (check.problem);
        return;
    }

    setProgressText ("Uploading firmware");
    juce::uint32 bytesSent = 0;

    while (!threadShouldExit())
    {
        if (!setTransportEnabled (false))
            break;

        // The image was checked whole, but the scan still never leaves it.
        const unsigned char* const message = dataPtr;
        const unsigned char* const end = first + size;
        auto* last = message;

        while (last < end && *last != 0xf7)
            ++last;

        if (message >= end || *message != 0xf0 || last == end)
        {
            refuseImage ("the image is not a sequence of whole messages");
            return;
        }

        dataPtr = last + 1;
        const auto length = (juce::uint32) (dataPtr - message);

        txTime = QvTimeGet();
        transport->Tx (message, length);
        pauseAfterMessage (length);

        bytesSent += length;
        const double fraction = (double) bytesSent / (double) size;
        setProgress (fraction);

        const juce::ScopedLock sl (progressLock);
        uploadProgress = fraction;

        if (fraction == 1.0)
            break;
    }

    if (threadShouldExit())
        return;

    completed = true;
    setProgressText ("Update completed");
    dataPtr = first;
    setTransportEnabled (true);

    if (autoupdate)
        requestApplicationQuit();
}

void BasicSysexProtocolClass::refuseImage (const juce::String& problem)
{
    // Nothing was sent. The status says why; the transport's change message tells the panel
    // to enable its selector and update button again, as after any change of port.
    setProgressText ("Image not sent: " + problem);

    if (setTransportEnabled (true))
        transport->sendChangeMessage();
}
