#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/** A pedal that the app can find among the system's MIDI output ports, and that records
    the SysEx messages it receives with the time they reached it. */
class Pedal
{
public:
    struct Message
    {
        int64_t nanoseconds; ///< when the message's first byte was delivered
        std::vector<uint8_t> bytes;
    };

    virtual ~Pedal() = default;

    /** The port's name as the app lists it. */
    virtual std::string portName() const = 0;

    /** Whether the port is there and recording. */
    virtual bool isReady() const = 0;

    /** Whole SysEx messages received so far, F0 to F7. */
    std::vector<Message> messages() const;

    /** Bytes and events that belong to no whole SysEx message. */
    int strayEvents() const;

    /** The bytes of a message begun (F0) and not ended yet. */
    size_t unfinishedBytes() const;

    /** The lengths of the messages cut short: begun (F0), and another begun before their F7. */
    std::vector<size_t> cutMessages() const;

    /** The first bytes that came outside any message, as they came (up to 64 of them). */
    std::vector<uint8_t> strayBytes() const;

    /** Drops everything received so far: what comes next is recorded as by a new pedal. */
    void forget();

    /** The receiving thread calls action once, as soon as a message has begun after this many
        whole messages since the last forget(): the sender is then in the middle of it. An
        empty action clears it. */
    void whileMessageComes (size_t wholeMessages, std::function<void()> action);

protected:
    /** Called by the receiving thread with bytes as they came, and the time they did. */
    void receive (const uint8_t* data, size_t size, int64_t nanoseconds);
    void receiveStray();

    /** Called by the receiving thread after a whole message was added. */
    virtual void messageReceived (size_t /*count*/) {}

private:
    mutable std::mutex lock; // guards the fields below
    std::vector<Message> received;
    Message partial;
    int stray = 0;
    std::vector<size_t> cut;
    std::vector<uint8_t> strayed;
    std::mutex midMessageLock; // guards the two below
    size_t midMessageAfter = 0;
    std::function<void()> midMessageAction;
};
