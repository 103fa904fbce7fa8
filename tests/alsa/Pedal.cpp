/*
 * Cuts incoming bytes into SysEx messages and keeps a log that other threads can read while it
 * grows. The receiving thread files bytes through receive under one lock, and the getters take the
 * same lock and return copies. A second lock guards the action set by whileMessageComes, which
 * runs once, on the receiving thread, with neither lock held.
 */
#include "Pedal.h"

#include <utility>

std::vector<Pedal::Message> Pedal::messages() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

int Pedal::strayEvents() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return stray;
}

size_t Pedal::unfinishedBytes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return partial.bytes.size();
}

std::vector<size_t> Pedal::cutMessages() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return cut;
}

std::vector<uint8_t> Pedal::strayBytes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return strayed;
}

void Pedal::forget()
{
    const std::lock_guard<std::mutex> guard (lock);
    received.clear();
    partial = {};
    stray = 0;
    cut.clear();
    strayed.clear();
}

void Pedal::receiveStray()
{
    const std::lock_guard<std::mutex> guard (lock);
    ++stray;
}

void Pedal::receive (const uint8_t* data, size_t size, int64_t nanoseconds)
{
    size_t count = 0;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (size_t i = 0; i < size; ++i)
        {
            // F0 begins a message even inside another: F0 01 F0 02 F7 records a cut length of 2,
            // one stray, and the message F0 02 F7.
            if (data[i] == 0xF0)
            {
                if (!partial.bytes.empty())
                {
                    ++stray;
                    cut.push_back (partial.bytes.size());
                }

                partial = { nanoseconds, {} };
            }
            else if (partial.bytes.empty())
            {
                ++stray;

                if (strayed.size() < 64)
                    strayed.push_back (data[i]);

                continue;
            }

            partial.bytes.push_back (data[i]);

            if (data[i] == 0xF7)
            {
                received.push_back (std::move (partial));
                // Empty bytes mean that no message has begun, and a moved-from vector is not sure
                // to be empty.
                partial = {};
            }
        }

        count = received.size();
    }

    messageReceived (count);

    std::function<void()> action;
    {
        const std::lock_guard<std::mutex> guard (midMessageLock);

        // unfinishedBytes takes the other lock while this one is held; taking them in the reverse
        // order elsewhere could deadlock.
        if (midMessageAction && count == midMessageAfter && unfinishedBytes() > 0)
            action = std::exchange (midMessageAction, {});
    }

    if (action)
        action();
}

void Pedal::whileMessageComes (size_t wholeMessages, std::function<void()> action)
{
    const std::lock_guard<std::mutex> guard (midMessageLock);
    midMessageAfter = wholeMessages;
    midMessageAction = std::move (action);
}
