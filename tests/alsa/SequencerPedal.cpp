#include "SequencerPedal.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

SequencerPedal::SequencerPedal (std::string portName, int unplugAfterMessages)
    : name (std::move (portName)),
      unplugAfter (unplugAfterMessages)
{
    if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
    {
        seq = nullptr;
        return;
    }

    snd_seq_set_client_name (seq, name.c_str());
    port = snd_seq_create_simple_port (seq, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);

    if (port >= 0)
        reader = std::thread ([this] { run(); });
}

SequencerPedal::~SequencerPedal()
{
    stopping = true;

    if (reader.joinable())
        reader.join();

    if (seq != nullptr)
        snd_seq_close (seq);
}

void SequencerPedal::run()
{
    // Ahead of the app's threads, so that the port goes before the app's next message but
    // one even in a busy guest. Without the right to, it just runs at the normal priority.
    const sched_param priority { 10 };
    pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority);

    std::vector<pollfd> fds ((size_t) snd_seq_poll_descriptors_count (seq, POLLIN));
    snd_seq_poll_descriptors (seq, fds.data(), (unsigned int) fds.size(), POLLIN);

    while (!stopping)
    {
        // A short wait, so that the destructor is never kept waiting for an event.
        if (poll (fds.data(), fds.size(), 20) <= 0)
            continue;

        snd_seq_event_t* event = nullptr;

        while (snd_seq_event_input (seq, &event) >= 0 && event != nullptr)
            take (*event);
    }
}

void SequencerPedal::take (const snd_seq_event_t& event)
{
    // The sequencer tells a port's owner when a sender connects or disconnects.
    if (event.type == SND_SEQ_EVENT_PORT_SUBSCRIBED || event.type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED)
        return;

    if (event.type != SND_SEQ_EVENT_SYSEX || event.data.ext.len == 0)
    {
        receiveStray();
        return;
    }

    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    receive (static_cast<const uint8_t*> (event.data.ext.ptr), event.data.ext.len,
             (int64_t) now.tv_sec * 1000000000 + now.tv_nsec);
}

void SequencerPedal::messageReceived (size_t count)
{
    if (unplugAfter > 0 && (int) count >= unplugAfter && !unplugged)
    {
        snd_seq_delete_port (seq, port);
        unplugged = true;
    }
}
