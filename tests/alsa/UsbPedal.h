#pragma once

#include "Pedal.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/** A USB-MIDI pedal at the end of an emulated cable, reached as a desktop reaches one: a USB
    gadget made through configfs (libcomposite) with the MIDI function (usb_f_midi, one port
    each way) and the product name "Plinx", plugged into the emulated controller (dummy_hcd).
    The host's USB audio driver makes a sound card of it, with a raw MIDI device, and the
    sequencer's bridge to cards (snd-seq-midi) gives that card the port "Plinx MIDI 1". What
    a program sends to that port the bridge copies into the card's raw MIDI buffer, which the
    USB transfers drain.

    What crosses the cable is read on the gadget's side, from the raw MIDI device of the
    function's own sound card (its id is cardId), with the kernel's stamps on the
    monotonic clock: when the transfers reached the device. The emulated controller moves
    them in its own rhythm, so these are the gaps the device saw, not the app's pauses.

    The gadget's card has a sequencer client and port of its own ("f_midi"), which the app
    lists too: gadgetPortNames() names them, so that a test can tell them apart.

    Unplugging unbinds the gadget from the controller (its UDC file emptied), as a pulled
    cable: the host's card and its port go, and the gadget's card with them. It can be done
    from the test's thread, or by the reading thread once a number of whole messages has come
    (the app is then in the pause after the last of them). The destructor unplugs and removes
    the gadget, so that the next case starts without it. */
class UsbPedal : public Pedal
{
public:
    /** Makes the gadget and plugs it in; isReady() tells whether the host's port came. Unit k
        is plugged into the k-th of dummy_hcd's controllers (num=2 gives two), with a serial
        number of its own: two units are twins, alike but for that and their sockets. */
    explicit UsbPedal (int unit = 0);
    ~UsbPedal() override;

    std::string portName() const override { return "Plinx MIDI 1"; }
    bool isReady() const override { return reading && !unplugged; }

    /** Why the pedal is not ready, or what went wrong last. */
    std::string problem() const;

    /** Plugs the cable in again after an unplugging; false, with problem(), when the host's
        port did not come. */
    bool plugIn();

    /** Pulls the cable from the test's thread, after everything that came has been read;
        returns once the host's port has gone (false, with problem(), if it stayed). */
    bool unplug();

    /** The reading thread pulls the cable as soon as this many whole messages have come
        since the last forget(). */
    void unplugAfter (int messages) { unplugAt = messages; }

    /** Whether the cable is out (by either thread). */
    bool isUnplugged() const { return unplugged; }

    /** The serial number the pedal gives the host. */
    std::string serialNumber() const;

    /** The host's USB socket ("2-1") the pedal is plugged into, while it is; else "". */
    std::string socket() const;

    /** The ports of the gadget's own sound card, by the sequencer's names. */
    std::vector<std::string> gadgetPortNames() const;

    /** The host's port in the sequencer, while it is there. */
    std::optional<snd_seq_addr_t> hostPort() const;

    /** Whether the host's card has its raw MIDI output open (the bridge opens it for a
        subscriber of the port, and holds it while the subscription lasts). */
    bool hostOutputIsOpen() const;

    /** What the host's card has taken from its raw MIDI output buffer for the USB transfers
        so far ("Tx bytes" in /proc), or -1 while the card is not there. */
    long hostBytesTaken() const;

private:
    void run();
    void messageReceived (size_t count) override;
    void stopReading();
    bool write (const std::string& attribute, const std::string& value);
    void removeGadget();
    std::string hostCardMidiInfo() const;
    void fail (const std::string& why);

    const int unit;
    const std::filesystem::path gadget, function, configuration; // in configfs
    const std::string cardId; // the gadget's own sound card's
    std::string controller; // the emulated controller's name, as /sys/class/udc lists it
    snd_seq_t* seq = nullptr; // for looking at the sequencer's ports
    snd_rawmidi_t* midi = nullptr; // the gadget card's input, owned by the reader while it runs
    std::thread reader;
    std::atomic<bool> stopping { false }; // written by the test's thread
    std::atomic<bool> reading { false };
    std::atomic<bool> unplugged { true };
    std::atomic<int> unplugAt { 0 };
    mutable std::mutex problemLock;
    std::string lastProblem;
};

/** Another program's hold on a sequencer port, as a DAW or a2jmidid keeps one: a client of
    its own with a port connected to the given one. For a card's port the sequencer's bridge
    keeps the card's raw MIDI output open as long as the connection lasts. */
class PortSubscriber
{
public:
    PortSubscriber (const std::string& clientName, snd_seq_addr_t destination);
    ~PortSubscriber();

    bool isConnected() const { return connected; }

private:
    snd_seq_t* seq = nullptr;
    bool connected = false;
};
