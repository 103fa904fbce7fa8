#include "MessageThreadLock.h"

MessageThreadLock::~MessageThreadLock()
{
    jassert (juce::MessageManager::getInstanceWithoutCreating() == nullptr
             || juce::MessageManager::existsAndIsCurrentThread()); // see the class comment
}

bool MessageThreadLock::enter (juce::Thread* worker)
{
    if (worker != nullptr)
        worker->addListener (this);

    // tryEnter also returns false after an abort that came too early or too late for its
    // wait; only the exit request itself ends the attempt.
    bool gained = false;

    while (!gained && (worker == nullptr || !worker->threadShouldExit()))
        gained = lock.tryEnter();

    if (worker != nullptr)
        worker->removeListener (this);

    if (gained && worker != nullptr && worker->threadShouldExit())
    {
        lock.exit();
        return false;
    }

    return gained;
}

void MessageThreadLock::exitSignalSent()
{
    lock.abort(); // wakes a wait for the lock at once
}
