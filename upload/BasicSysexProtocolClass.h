#pragma once

#include "ProtocolBaseClass.h"
#include "QvTime.h"
#include "firmware/SysexImageCheck.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

/** Sends an image as the SysEx messages it holds, one whole message per Tx, each followed
    by a pause of n / 3 + 10 ms for n bytes, or more than 14 ms at full speed, measured
    from the moment the send returned. Progress is the fraction of bytes sent; the status
    reads "Uploading firmware", then "Update completed". The transport's component stays
    disabled while messages go out. An image that cannot be sent whole is not sent at all,
    and an upload whose output device goes away, or whose message the transport could not
    send whole, stops before the next message and says so: it never reads "Update
    completed".
*/
class BasicSysexProtocolClass : public ProtocolBaseClass, public QvTime, private juce::Thread::Listener
{
public:
    BasicSysexProtocolClass (InterfaceBaseClass* transportToUse, FirmwareBaseClass* imageToSend);
    ~BasicSysexProtocolClass() override;

    /** Message thread: starts an upload, or resets a completed one whose thread is still ending. */
    void Upload() override;

    /** Upload thread. */
    void run() override;

    /** Whether the last upload started has sent every byte and completed. Any thread. */
    bool hasCompleted() const noexcept { return completed.load(); }

    /** Whether the last upload started has stopped on a failure of its own (the image
        refused, the device gone, a message that did not leave whole), which its status
        text names; not when it was asked to exit. Any thread. */
    bool hasFailed() const noexcept { return failed.load(); }

    /** When the last upload started began and when its thread ended, by the system's clock
        (milliseconds since 1970, UTC); 0 before it began and while it runs. Any thread. */
    juce::int64 getUploadStart() const noexcept { return uploadStart.load(); }
    juce::int64 getUploadEnd() const noexcept { return uploadEnd.load(); }

    /** The shortest pause after a message of this length, in milliseconds of real time
        (the steady clock's, finer than a millisecond): n / 3 + 10, or 15 at full speed
        (more than 14). */
    static juce::uint32 pauseLimit (juce::uint32 messageLength, bool fullSpeed) noexcept;

    /** About how long the pauses after these messages take at the least: exact at full
        speed, otherwise up to a millisecond a message more than their limits' sum. */
    static juce::uint32 pausesFor (juce::uint32 bytes, juce::uint32 messages, bool fullSpeed) noexcept;

    /** How far the last upload started has come, in whole messages and bytes: more than
        the reporter's rounded fraction, for a display that reads it while the upload runs. */
    struct Tally
    {
        juce::uint32 messagesSent = 0;
        juce::uint32 messageCount = 0; // 0 until the image has been checked and found sendable
        juce::uint32 bytesSent = 0;
        juce::uint32 byteCount = 0;
        juce::uint32 lastSendTime = 0; // millisecond counter when the last send returned, or the upload began
        juce::uint32 pauseAfterLast = 0; // the pause that follows it, in ms
    };

    /** Any thread. */
    Tally getTally() const;

private:
    /** The image checked whole, the tally begun and dataPtr at its first byte. */
    SysexImageCheck checkImage();
    /** Sends the checked image's messages in order, each followed by its pause, within which
        its progress is reported and the next message made ready; true once every one has
        been sent, false when the upload stopped on a failure (said) or was asked to exit. */
    bool sendEveryMessage (const SysexImageCheck& check);
    /** Disables the transport's component and looks for the device before the next message;
        false when the thread was asked to exit or the device has gone (said). */
    bool readyForMessage (juce::uint32 messagesSent, juce::uint32 messageCount);
    /** One message whole, noting when it left; false when the transport did not send it. */
    bool send (const unsigned char* message, juce::uint32 length);
    void noteSent (juce::uint32 messagesSent, juce::uint32 length);
    void pauseAfterMessage (juce::uint32 messageLength);
    void learnWakeLead (std::chrono::steady_clock::duration lateness);
    void reportProgress (double fraction);
    void complete();
    void exitSignalSent() override;
    void refuseImage (const juce::String& problem);
    /** Stops the upload with a status that says so when the output device has gone. */
    bool outputWentAway (juce::uint32 messagesSent, juce::uint32 messageCount);
    /** Stops the upload after a send that failed, saying why. */
    void sendFailed (juce::uint32 messagesSent, juce::uint32 messageCount);
    void fail (const juce::String& why);
    void handBackToThePanel();

    double uploadProgress = 0.0; // guarded by progressLock
    const unsigned char* dataPtr = nullptr; // upload thread only
    juce::uint32 txTime = 0; // upload thread only
    std::chrono::steady_clock::time_point sendReturnedAt; // upload thread only: where the pause begins
    // How long before a pause's end the thread asks to be woken; upload thread only.
    static constexpr std::chrono::steady_clock::duration maxWakeLead = std::chrono::microseconds (300);
    std::chrono::steady_clock::duration wakeLead = std::chrono::microseconds (100);
    std::mutex pauseLock; // with pauseEnds, the pause's wait, which an exit request ends
    std::condition_variable pauseEnds;
    juce::CriticalSection progressLock;
    std::atomic<bool> completed { false };
    std::atomic<bool> failed { false };
    std::atomic<juce::int64> uploadStart { 0 }, uploadEnd { 0 };
    Tally tally; // guarded by tallyLock
    juce::CriticalSection tallyLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicSysexProtocolClass)
};
