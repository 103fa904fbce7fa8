#include "AlsaCardOutput.h"
#include "SequencerLook.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <vector>

namespace
{
// With no byte taken for this long the device is taken to be stuck; the kernel gives a
// drain the same time.
constexpr juce::uint32 stallLimitMilliseconds = 10000;

juce::String describe (int error)
{
    return juce::String (snd_strerror (error));
}

void dropLibraryError (const char*, int, const char*, int, const char*, ...) {}

// snd-usb-audio's part of a drain waits at most 50 ms for the USB transfers still in
// flight, and then returns as if they had completed. Counted in the kernel's ticks, that
// wait is never shorter than this at any of its tick rates (100 to 1000 Hz): a drain that
// returns sooner has seen every transfer complete.
constexpr double usbTransferWaitShortestMilliseconds = 40.0;

class RawMidiOutputPort : public MidiOutputPort
{
public:
    /** usbCard: the output is a USB-MIDI device's (snd-usb-audio), whose drain can return
        before the device has taken the last transfer. */
    RawMidiOutputPort (snd_rawmidi_t* output, bool usbCard)
        : midi (output),
          waitsForUsbTransfers (usbCard)
    {
        descriptors.resize ((size_t) juce::jmax (0, snd_rawmidi_poll_descriptors_count (midi)));
        snd_rawmidi_poll_descriptors (midi, descriptors.data(), (unsigned int) descriptors.size());
    }

    ~RawMidiOutputPort() override { snd_rawmidi_close (midi); }

    juce::Result sendMessageNow (const juce::uint8* data, int messageSize) override
    {
        const auto size = (size_t) messageSize;
        size_t written = 0;
        auto lastTaken = juce::Time::getMillisecondCounter();

        // Non-blocking, so that a device that stops taking bytes is noticed rather than
        // waited for without end; the buffer takes what fits, the rest follows as it drains.
        while (written < size)
        {
            const auto n = snd_rawmidi_write (midi, data + written, size - written);

            if (n > 0)
            {
                written += (size_t) n;
                lastTaken = juce::Time::getMillisecondCounter();
                continue;
            }

            if (n != -EAGAIN && n != 0)
                return failure (describe ((int) n), written, size);

            if (juce::Time::getMillisecondCounter() - lastTaken >= stallLimitMilliseconds)
                return failure ("the device took no bytes for " + juce::String (stallLimitMilliseconds / 1000) + " s",
                                written, size);

            poll (descriptors.data(), descriptors.size(), 100);
        }

        return drain();
    }

    // A card that has gone answers every call on its device with an error (ENODEV).
    bool hasGone() override
    {
        snd_rawmidi_status_t* status = nullptr;
        snd_rawmidi_status_alloca (&status);
        return snd_rawmidi_status (midi, status) < 0;
    }

private:
    /** Returns once the driver has handed the last byte to the device: the kernel's drain
        waits until the buffer is empty and then gives the driver its turn. With the buffer
        empty a further drain waits only for the USB transfers still in flight, again at
        most 50 ms, so a USB card's drain is repeated until one returns before that cap. */
    juce::Result drain()
    {
        auto tookMilliseconds = 0.0;

        if (const auto error = timedDrain (tookMilliseconds); error < 0)
            return juce::Result::fail (describe (error) + " while the message was being sent");

        const auto bufferEmptied = juce::Time::getMillisecondCounterHiRes();

        while (waitsForUsbTransfers && tookMilliseconds >= usbTransferWaitShortestMilliseconds)
        {
            if (juce::Time::getMillisecondCounterHiRes() - bufferEmptied >= stallLimitMilliseconds)
                return juce::Result::fail ("the device completed no USB transfer for " +
                                           juce::String (stallLimitMilliseconds / 1000) +
                                           " s after the message's last byte");

            if (const auto error = timedDrain (tookMilliseconds); error < 0)
                return juce::Result::fail (describe (error) + " while the message was being sent");
        }

        return juce::Result::ok();
    }

    int timedDrain (double& tookMilliseconds)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto error = snd_rawmidi_drain (midi);
        tookMilliseconds = juce::Time::getMillisecondCounterHiRes() - started;
        return error;
    }

    static juce::Result failure (const juce::String& what, size_t written, size_t size)
    {
        return juce::Result::fail (what + " after " + juce::String ((juce::int64) written) + " of " +
                                   juce::String ((juce::int64) size) + " bytes");
    }

    snd_rawmidi_t* midi;
    const bool waitsForUsbTransfers;
    std::vector<pollfd> descriptors;
};

/** Whether the raw MIDI device belongs to a card of snd-usb-audio. */
bool isUsbCard (snd_rawmidi_t* output)
{
    snd_rawmidi_info_t* info = nullptr;
    snd_rawmidi_info_alloca (&info);

    if (snd_rawmidi_info (output, info) < 0)
        return false;

    snd_ctl_t* control = nullptr;

    if (snd_ctl_open (&control, ("hw:" + juce::String (snd_rawmidi_info_get_card (info))).toRawUTF8(),
                      SND_CTL_NONBLOCK) < 0)
        return false;

    snd_ctl_card_info_t* card = nullptr;
    snd_ctl_card_info_alloca (&card);
    const auto usb =
        snd_ctl_card_info (control, card) >= 0 && juce::String (snd_ctl_card_info_get_driver (card)) == "USB-Audio";
    snd_ctl_close (control);
    return usb;
}

/** Fills in what the port's card says of the raw MIDI output of the port's numbers; leaves
    rawMidiOutputExists false when the card has no such output. */
void readRawMidiOutput (AlsaCardOutput::SequencerPortFacts& facts)
{
    snd_ctl_t* control = nullptr;

    if (snd_ctl_open (&control, ("hw:" + juce::String (facts.card)).toRawUTF8(), SND_CTL_NONBLOCK) < 0)
        return;

    snd_rawmidi_info_t* info = nullptr;
    snd_rawmidi_info_alloca (&info);
    snd_rawmidi_info_set_device (info, (unsigned int) (facts.port / 32));
    snd_rawmidi_info_set_subdevice (info, (unsigned int) (facts.port % 32));
    snd_rawmidi_info_set_stream (info, SND_RAWMIDI_STREAM_OUTPUT);

    if (snd_ctl_rawmidi_info (control, info) >= 0)
    {
        facts.rawMidiOutputExists = true;
        facts.rawMidiDeviceName = juce::String::fromUTF8 (snd_rawmidi_info_get_name (info));
        facts.rawMidiSubdeviceName = juce::String::fromUTF8 (snd_rawmidi_info_get_subdevice_name (info));
        facts.rawMidiSubdevices = (int) snd_rawmidi_info_get_subdevices_count (info);

        snd_rawmidi_info_set_subdevice (info, 0);
        snd_rawmidi_info_set_stream (info, SND_RAWMIDI_STREAM_INPUT);

        if (snd_ctl_rawmidi_info (control, info) >= 0)
            facts.rawMidiSubdevices =
                juce::jmax (facts.rawMidiSubdevices, (int) snd_rawmidi_info_get_subdevices_count (info));
    }

    snd_ctl_close (control);
}
} // namespace

namespace AlsaCardOutput
{
// libasound writes its error lines straight to standard error, waiting for room, from the
// thread that made the call: the upload thread, in the middle of a send, with the output's
// lock held. A reader that stops reading (a pipe nobody reads, a terminal on Ctrl-S) would
// then hold the update up for good, past any stop signal. Every call the app makes also
// returns its error, which the app reports in its own words ("No such device while the
// message was being sent", "is in use by another program", "No MIDI output ports."), so the
// library's own lines say nothing more and are dropped.
void keepLibraryErrorsOffStandardError()
{
    snd_lib_error_set_handler (&dropLibraryError);
}

juce::String bridgedRawMidiDevice (const SequencerPortFacts& facts)
{
    // The bridge gives each card one kernel client, and the port of raw MIDI device D,
    // subdevice S the number D * 32 + S, of these types (the USB-MIDI driver may add more).
    constexpr unsigned int bridgeTypes = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE;

    if (!facts.kernelClient || facts.card < 0 || (facts.type & bridgeTypes) != bridgeTypes ||
        !facts.rawMidiOutputExists)
        return {};

    const auto device = facts.port / 32;
    const auto subdevice = facts.port % 32;
    const auto several = juce::jmin (facts.rawMidiSubdevices, 32) > 1;

    // The bridge names its port after the subdevice, or failing that after the device.
    auto bridgeName = facts.rawMidiSubdeviceName;

    if (bridgeName.isEmpty() && facts.rawMidiDeviceName.isNotEmpty())
        bridgeName = facts.rawMidiDeviceName + (several ? "-" + juce::String (subdevice) : juce::String());
    else if (bridgeName.isEmpty())
        bridgeName = "MIDI " + juce::String (facts.card) + "-" + juce::String (device) +
                     (several ? "-" + juce::String (subdevice) : juce::String());

    if (facts.name != bridgeName)
        return {};

    return "hw:" + juce::String (facts.card) + "," + juce::String (device) + "," + juce::String (subdevice);
}

juce::String rawMidiNameFor (const juce::String& sequencerIdentifier)
{
    const auto address = sequencerAddressOf (sequencerIdentifier);

    if (!address.has_value())
        return {};

    SequencerPortFacts facts;
    bool found = false;

    lookUpInTheSequencer (
        [&] (snd_seq_t* seq)
        {
            snd_seq_client_info_t* clientInfo = nullptr;
            snd_seq_client_info_alloca (&clientInfo);
            snd_seq_port_info_t* portInfo = nullptr;
            snd_seq_port_info_alloca (&portInfo);

            if (seq == nullptr || snd_seq_get_any_client_info (seq, address->client, clientInfo) < 0 ||
                snd_seq_get_any_port_info (seq, address->client, address->port, portInfo) < 0)
                return;

            found = true;
            facts.kernelClient = snd_seq_client_info_get_type (clientInfo) == SND_SEQ_KERNEL_CLIENT;
            facts.card = snd_seq_client_info_get_card (clientInfo);
            facts.port = address->port;
            facts.type = snd_seq_port_info_get_type (portInfo);
            facts.name = juce::String::fromUTF8 (snd_seq_port_info_get_name (portInfo));
        });

    if (!found)
        return {};

    if (facts.card >= 0)
        readRawMidiOutput (facts);

    return bridgedRawMidiDevice (facts);
}

std::unique_ptr<MidiOutputPort> open (const juce::String& rawMidiName, juce::String& whyNot)
{
    snd_rawmidi_t* output = nullptr;

    // Non-blocking: a raw MIDI device that another program holds would make a plain open
    // wait until that program lets go.
    const auto error = snd_rawmidi_open (nullptr, &output, rawMidiName.toRawUTF8(), SND_RAWMIDI_NONBLOCK);

    if (error == -EBUSY || error == -EAGAIN)
    {
        // Most often a DAW or a MIDI bridge (a2jmidid) that keeps a connection to the port.
        whyNot = "is in use by another program: close it, then pick the port again";
        return nullptr;
    }

    if (error < 0)
    {
        whyNot = "could not be opened (" + describe (error) + ")";
        return nullptr;
    }

    return std::make_unique<RawMidiOutputPort> (output, isUsbCard (output));
}
} // namespace AlsaCardOutput
