#pragma once

#include "Pedal.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <thread>

/** A pedal that is a sound card's MIDI port, as the kernel's virtual MIDI card (snd-virmidi)
    gives one: the sequencer port "VirMIDI <card>-<device>", whose bytes come out of the
    card's raw MIDI device. The kernel stamps them on its monotonic clock, the app's own,
    in the app's send: the times between messages are the app's pauses, whatever the
    delay of this reader. */
class CardPedal : public Pedal
{
public:
    CardPedal (int card, int device);
    ~CardPedal() override;

    std::string portName() const override { return name; }
    bool isReady() const override { return midi != nullptr; }

private:
    void run();

    const std::string name;
    snd_rawmidi_t* midi = nullptr;
    std::thread reader; // receives
    std::atomic<bool> stopping { false }; // written by the test's thread
};
