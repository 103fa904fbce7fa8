#include "CardPedal.h"

#include <poll.h>

CardPedal::CardPedal (int card, int device)
    : name ("VirMIDI " + std::to_string (card) + "-" + std::to_string (device))
{
    const auto hw = "hw:" + std::to_string (card) + "," + std::to_string (device);

    if (snd_rawmidi_open (&midi, nullptr, hw.c_str(), SND_RAWMIDI_NONBLOCK) < 0)
    {
        midi = nullptr;
        return;
    }

    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca (&params);
    snd_rawmidi_params_current (midi, params);
    // Room for a whole image in 16-byte frames of 32, should the reader fall behind.
    snd_rawmidi_params_set_buffer_size (midi, params, 1 << 18);
    snd_rawmidi_params_set_read_mode (midi, params, SND_RAWMIDI_READ_TSTAMP);
    snd_rawmidi_params_set_clock_type (midi, params, SND_RAWMIDI_CLOCK_MONOTONIC);

    if (snd_rawmidi_params (midi, params) < 0)
    {
        snd_rawmidi_close (midi);
        midi = nullptr;
        return;
    }

    reader = std::thread ([this] { run(); });
}

CardPedal::~CardPedal()
{
    stopping = true;

    if (reader.joinable())
        reader.join();

    if (midi != nullptr)
        snd_rawmidi_close (midi);
}

void CardPedal::run()
{
    std::vector<pollfd> fds ((size_t) snd_rawmidi_poll_descriptors_count (midi));
    snd_rawmidi_poll_descriptors (midi, fds.data(), (unsigned int) fds.size());
    uint8_t buffer[4096];

    while (!stopping)
    {
        // A short wait, so that the destructor is never kept waiting for bytes.
        if (poll (fds.data(), fds.size(), 20) <= 0)
            continue;

        // Each read gives bytes that arrived together, with the time they did.
        for (;;)
        {
            timespec stamp {};
            const auto n = snd_rawmidi_tread (midi, &stamp, buffer, sizeof (buffer));

            if (n <= 0)
                break;

            receive (buffer, (size_t) n, (int64_t) stamp.tv_sec * 1000000000 + stamp.tv_nsec);
        }
    }
}
