#pragma once

#include "Pedal.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <thread>

/** A pedal that is a sequencer client of its own with one writable port, as a USB-MIDI
    device shows up, and that can be unplugged: after a number of whole messages its port
    leaves the sequencer at once, from the thread that received the last of them. Its
    times are those at which its thread read the messages, not fit for checking pauses. */
class SequencerPedal : public Pedal
{
public:
    /** unplugAfter: the number of whole messages after which the port goes; 0 keeps it. */
    explicit SequencerPedal (std::string name, int unplugAfter = 0);
    ~SequencerPedal() override;

    std::string portName() const override { return name; }
    bool isReady() const override { return port >= 0; }
    bool isUnplugged() const { return unplugged; }

private:
    void run();
    void take (const snd_seq_event_t& event);
    void messageReceived (size_t count) override;

    const std::string name;
    const int unplugAfter;
    snd_seq_t* seq = nullptr;
    int port = -1;
    std::thread reader; // receives, and alone deletes the port
    std::atomic<bool> stopping { false }; // written by the test's thread
    std::atomic<bool> unplugged { false };
};
