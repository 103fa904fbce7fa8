#pragma once

#include "ProgressClass.h"
#include "firmware/FirmwareBaseClass.h"
#include "transport/InterfaceBaseClass.h"

#include <functional>

/** The base of the upload protocols: a thread named "Protocol Thread" that sends an
    image through a transport, and a progress reporter that tells the panel how far it
    has come. Constructor, destructor and Upload run on the message thread, run() on the
    upload thread, and each asserts it. The transport and the image must outlive the protocol.
*/
class ProtocolBaseClass : public juce::Thread, public ProgressClass
{
public:
    /** The progress value that means the upload is complete. */
    static const double Done;

    ProtocolBaseClass (InterfaceBaseClass* transportToUse, FirmwareBaseClass* imageToSend);

    /** Starts the thread, or resets a finished upload's progress while it still runs. */
    virtual void Upload();

    /** What the owner wants done at the end of an upload: once an upload has completed
        ("Update completed"), or, for a protocol that sends until it is asked to stop, as its
        thread ends. Called on the upload thread; set it before Upload(), never while the
        thread runs. Empty: nothing is done. */
    std::function<void()> onUploadEnd;

protected:
    /** Enables or disables the transport's component under the message-thread lock. The
        request gives up when this thread is asked to exit, so that a message thread that
        waits for the thread to end is never kept waiting; false when it gave up. */
    bool setTransportEnabled (bool shouldBeEnabled);

    InterfaceBaseClass* transport;
    FirmwareBaseClass* image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProtocolBaseClass)
};
