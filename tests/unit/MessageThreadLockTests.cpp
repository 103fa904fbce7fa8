#include "support/MessageLoop.h"
#include "upload/MessageThreadLock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** Enters the lock again and again, as an upload thread does before each message, and
    notes whether the message thread was ever running a callback at the same time. */
class Worker : public juce::Thread
{
public:
    Worker (MessageThreadLock& lockToUse, int entriesToMake, const std::atomic<bool>& messageThreadBusy)
        : juce::Thread ("Lock worker"),
          lock (lockToUse),
          entries (entriesToMake),
          busy (messageThreadBusy)
    {
    }

    ~Worker() override { stopThread (10000); }

    void run() override
    {
        for (int i = 0; i < entries && !threadShouldExit(); ++i)
        {
            entering.signal();
            const bool entered = lock.call (this,
                                            [this]
                                            {
                                                if (busy.load())
                                                    ++overlaps;

                                                ++made;
                                            });
            if (!entered)
                ++refused;
        }
    }

    MessageThreadLock& lock;
    const int entries;
    const std::atomic<bool>& busy;
    std::atomic<int> made { 0 }, overlaps { 0 }, refused { 0 };
    juce::WaitableEvent entering; // signalled as the thread is about to enter the lock
};
} // namespace

TEST (MessageThreadLock, OneLockEnteredManyTimesKeepsTheMessageThreadOut)
{
    // Under ThreadSanitizer this also shows that no entry touches what an earlier one left.
    MessageThreadLock lock;
    std::atomic<bool> busy { false };
    Worker worker (lock, 3000, busy);
    worker.startThread();

    std::function<void()> keepBusy = [&]
    {
        busy = true;
        juce::Thread::yield();
        busy = false;

        if (worker.isThreadRunning())
            juce::MessageManager::callAsync (keepBusy);
    };

    juce::MessageManager::callAsync (keepBusy);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !worker.isThreadRunning(); }));
    pumpMessages();

    EXPECT_EQ (worker.made.load(), 3000);
    EXPECT_EQ (worker.refused.load(), 0);
    EXPECT_EQ (worker.overlaps.load(), 0);

    // On the message thread itself the call is made at once.
    bool called = false;
    EXPECT_TRUE (lock.call (nullptr, [&] { called = true; }));
    EXPECT_TRUE (called);
}

TEST (MessageThreadLock, GivesUpWhenItsThreadIsAskedToExit)
{
    // The message thread answers nothing here, as while the close button waits for the
    // upload thread: the worker's first entry waits until the exit request ends it.
    MessageThreadLock lock;
    std::atomic<bool> busy { false };
    Worker worker (lock, 1, busy);
    worker.startThread();
    ASSERT_TRUE (worker.entering.wait (patience));

    worker.signalThreadShouldExit();
    ASSERT_TRUE (worker.waitForThreadToExit (patience));
    EXPECT_EQ (worker.made.load(), 0);
    EXPECT_EQ (worker.refused.load(), 1);

    // The same lock serves the next thread, once the message thread runs again.
    Worker next (lock, 20, busy);
    next.startThread();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !next.isThreadRunning(); }));
    EXPECT_EQ (next.made.load(), 20);
    EXPECT_EQ (next.refused.load(), 0);
}
