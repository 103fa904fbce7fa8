#include "BasicProtocolClass.h"
#include "WakeOnTime.h"

BasicProtocolClass::BasicProtocolClass (InterfaceBaseClass* transportToUse, FirmwareBaseClass* imageToSend)
    : ProtocolBaseClass (transportToUse, imageToSend)
{
}

BasicProtocolClass::~BasicProtocolClass()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopThread (2000);
}

void BasicProtocolClass::Upload()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isThreadRunning())
    {
        if (uploadProgress == 1.0)
        {
            bytesLeft = (int) image->getSize();
            uploadProgress = 0.0;
            // No notify(): one that found the thread outside its idle wait would stay pending
            // and cut the first block's 16 ms wait short. The idle loop sees the re-arm
            // within 5 ms.
            sendChangeMessage(); // the reporter keeps its value until the first block is reported
        }

        return;
    }

    bytesLeft = (int) image->getSize();
    uploadProgress = 0.0;
    sendChangeMessage();

    // The port open now is the one every pass goes to, until the thread ends.
    transport->HoldOutput();
    startThread (Priority::low);
}

void BasicProtocolClass::run()
{
    jassert (!juce::MessageManager::existsAndIsCurrentThread()); // it sleeps and takes the message-thread lock

    wakeOnTime();

    dataPtr = image->getCodePtr();

    while (!threadShouldExit())
    {
        if (uploadProgress == 1.0)
        {
            wait (5); // idle until re-armed or asked to exit
            continue;
        }

        juce::uint32 sent = 0;

        while (sent < image->getSize() && !threadShouldExit())
        {
            bytesLeft = (int) (image->getSize() - sent);
            const auto length = bytesLeft < blockSize ? (juce::uint32) bytesLeft : (juce::uint32) blockSize;

            if (transport->Tx (dataPtr, length) != 0)
            {
                // Nothing more of this pass goes out: idle, the reporter back at 0 and saying why.
                const auto blocks = (image->getSize() + (juce::uint32) blockSize - 1) / (juce::uint32) blockSize;
                setProgress (0.0);
                setProgressText ("Update failed: block " + juce::String (sent / (juce::uint32) blockSize + 1) +
                                 " of " + juce::String (blocks) + " did not reach the MIDI port (" +
                                 transport->getTxError() + ")");
                uploadProgress = 1.0;
                break;
            }

            dataPtr += length;
            sent += length;

            wait (16);

            const double fraction = (double) sent / (double) image->getSize();
            uploadProgress = fraction;
            setProgress (fraction);
        }

        dataPtr = image->getCodePtr();

        if (image->getSize() == 0)
            uploadProgress = 1.0; // nothing to send: idle rather than spin
    }

    transport->ReleaseOutput();

    if (onUploadEnd)
        onUploadEnd();
}
