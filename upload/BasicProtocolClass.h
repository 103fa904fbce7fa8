#pragma once

#include "ProtocolBaseClass.h"

#include <atomic>

/** Sends an image as raw 64-byte blocks, whatever the bytes are, waiting 16 ms after each.
    Its thread stays alive and idle once the image has been sent; Upload re-arms it to send
    the image again from the first byte. Sets no status text but when a block could not be
    sent (the pass then ends there, the progress back at 0), and leaves the transport's
    component alone.
*/
class BasicProtocolClass : public ProtocolBaseClass
{
public:
    static constexpr int blockSize = 64;

    BasicProtocolClass (InterfaceBaseClass* transportToUse, FirmwareBaseClass* imageToSend);
    ~BasicProtocolClass() override;

    /** Message thread: starts the thread, or re-arms an idle one. */
    void Upload() override;

    /** Upload thread. */
    void run() override;

private:
    std::atomic<double> uploadProgress { 0.0 }; // 1.0 while idle; both threads
    int bytesLeft = 0; // written by Upload only while run does not touch it
    const unsigned char* dataPtr = nullptr; // upload thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicProtocolClass)
};
