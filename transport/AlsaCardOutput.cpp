#include "AlsaCardOutput.h"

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

class RawMidiOutputPort : public MidiOutputPort
{
public:
    explicit RawMidiOutputPort (snd_rawmidi_t* output)
        : midi (output)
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

        // Returns once the driver has sent the last byte to the device.
        if (const auto error = snd_rawmidi_drain (midi); error < 0)
            return juce::Result::fail (describe (error) + " while the message was being sent");

        return juce::Result::ok();
    }

private:
    static juce::Result failure (const juce::String& what, size_t written, size_t size)
    {
        return juce::Result::fail (what + " after " + juce::String ((juce::int64) written) + " of " +
                                   juce::String ((juce::int64) size) + " bytes");
    }

    snd_rawmidi_t* midi;
    std::vector<pollfd> descriptors;
};

/** A sequencer handle for looking ports up, closed with the object. */
struct SequencerQuery
{
    SequencerQuery() { snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK); }
    ~SequencerQuery()
    {
        if (seq != nullptr)
            snd_seq_close (seq);
    }

    snd_seq_t* seq = nullptr;
};
} // namespace

namespace AlsaCardOutput
{
juce::String rawMidiNameFor (const juce::String& sequencerIdentifier)
{
    const auto clientText = sequencerIdentifier.upToFirstOccurrenceOf ("-", false, false);
    const auto portText = sequencerIdentifier.fromFirstOccurrenceOf ("-", false, false);

    if (!clientText.containsOnly ("0123456789") || !portText.containsOnly ("0123456789") || clientText.isEmpty() ||
        portText.isEmpty())
        return {};

    const auto client = clientText.getIntValue();
    const auto port = portText.getIntValue();

    const SequencerQuery query;

    if (query.seq == nullptr)
        return {};

    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_client_info_alloca (&clientInfo);
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_port_info_alloca (&portInfo);

    if (snd_seq_get_any_client_info (query.seq, client, clientInfo) < 0 ||
        snd_seq_get_any_port_info (query.seq, client, port, portInfo) < 0)
        return {};

    const auto card = snd_seq_client_info_get_card (clientInfo);

    // The bridge gives each card one kernel client, and the hardware port of raw MIDI
    // device D, subdevice S the number D * 32 + S.
    if (snd_seq_client_info_get_type (clientInfo) != SND_SEQ_KERNEL_CLIENT || card < 0 ||
        (snd_seq_port_info_get_type (portInfo) & SND_SEQ_PORT_TYPE_HARDWARE) == 0)
        return {};

    return "hw:" + juce::String (card) + "," + juce::String (port / 32) + "," + juce::String (port % 32);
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

    return std::make_unique<RawMidiOutputPort> (output);
}
} // namespace AlsaCardOutput
