/*
 * Upload starts the low-priority thread or, while an earlier run is still ending, only clears a
 * finished progress value, so no second run begins.
 */
#include "ProtocolBaseClass.h"

const double ProtocolBaseClass::Done = 1.0;

ProtocolBaseClass::ProtocolBaseClass (InterfaceBaseClass* transportToUse, FirmwareBaseClass* imageToSend)
    : Thread ("Protocol Thread"),
      transport (transportToUse),
      image (imageToSend)
{
    JUCE_ASSERT_MESSAGE_THREAD
}

void ProtocolBaseClass::Upload()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isThreadRunning())
    {
        // An exact comparison works because setProgress stores whole hundredths, and 100 / 100.0
        // is exactly 1.0.
        if (getProgress() == Done)
            setProgress (0.0);

        return;
    }

    setProgress (0.0);
    startThread (Priority::low); // one below JUCE's normal priority
}

bool ProtocolBaseClass::setTransportEnabled (bool shouldBeEnabled)
{
    return messageThreadLock.call (this, [&] { transport->setEnabled (shouldBeEnabled); });
}
