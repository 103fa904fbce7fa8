#pragma once

#include <juce_events/juce_events.h>

/** The message-thread lock, taken again and again by one thread at a time for as long as
    this object lives.

    JUCE 7.0.5's MessageManagerLock keeps the event it is woken by in the lock object: the
    message thread sets the "granted" flag and then signals that event, and a waiting thread
    that sees the flag may take the lock, finish its work and destroy a lock on its stack
    while the signal is still running. This lock object is a member of its owner instead,
    which the message thread itself deletes, so the event outlives every signal.
*/
class MessageThreadLock : private juce::Thread::Listener
{
public:
    MessageThreadLock() = default;
    ~MessageThreadLock() override;

    /** Calls touch() while the message thread is held (at once on the message thread) and
        returns true; returns false without calling it when `worker`, the calling thread, is
        asked to exit before the lock is granted, so a thread that the message thread waits
        for never waits for the message thread. */
    template <typename Touch>
    bool call (juce::Thread* worker, Touch&& touch)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            touch();
            return true;
        }

        if (!enter (worker))
            return false;

        touch();
        lock.exit();
        return true;
    }

private:
    bool enter (juce::Thread* worker);
    void exitSignalSent() override;

    juce::MessageManager::Lock lock;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadLock)
};
