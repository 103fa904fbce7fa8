#include "SequencerAnnouncements.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

struct SequencerAnnouncements::Subscription
{
    ~Subscription()
    {
        if (reader.joinable())
        {
            const char stop = 0;
            [[maybe_unused]] const auto written = ::write (wake[1], &stop, 1);
            reader.join();
        }

        for (const auto fd : wake)
            if (fd >= 0)
                ::close (fd);

        if (seq != nullptr)
            snd_seq_close (seq);
    }

    bool open()
    {
        if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        {
            seq = nullptr;
            return false;
        }

        snd_seq_set_client_name (seq, "Brellomat port watch");

        // Written to by its subscription only: without SUBS_WRITE no program lists it as a port to
        // send to, JUCE included.
        const auto port = snd_seq_create_simple_port (seq, "announcements",
                                                      SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                      SND_SEQ_PORT_TYPE_APPLICATION);

        return port >= 0 && snd_seq_connect_from (seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) >= 0
               && ::pipe2 (wake, O_CLOEXEC) == 0;
    }

    void run()
    {
        pthread_setname_np (pthread_self(), "Port watch");
        std::vector<pollfd> fds ((size_t) snd_seq_poll_descriptors_count (seq, POLLIN) + 1);
        snd_seq_poll_descriptors (seq, fds.data() + 1, (unsigned int) fds.size() - 1, POLLIN);
        fds[0] = { wake[0], POLLIN, 0 };

        for (;;)
        {
            if (::poll (fds.data(), (nfds_t) fds.size(), -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                return;
            }

            if (fds[0].revents != 0)
                return;

            // Every announcement waiting is read; one call says them all. An overrun lost some,
            // which may have been of ports.
            bool announced = false;
            snd_seq_event_t* event = nullptr;

            for (int read = 0; (read = snd_seq_event_input (seq, &event)) >= 0 || read == -ENOSPC;)
                announced = announced || read == -ENOSPC || isAboutAPort (*event);

            if (announced)
                onAnnouncement();
        }
    }

    /** Ports that start, exit or change: what the port lists are made of. Clients alone are
        not: listing the ports opens and closes a client (JUCE's, while it has no port open;
        the raw MIDI facts' query), and were those told, each look would call for another. */
    static bool isAboutAPort (const snd_seq_event_t& event)
    {
        return event.type == SND_SEQ_EVENT_PORT_START || event.type == SND_SEQ_EVENT_PORT_EXIT
               || event.type == SND_SEQ_EVENT_PORT_CHANGE;
    }

    snd_seq_t* seq = nullptr;
    int wake[2] { -1, -1 }; // a byte written ends the reader
    std::function<void()> onAnnouncement;
    std::thread reader;
};

std::unique_ptr<SequencerAnnouncements> SequencerAnnouncements::subscribe (std::function<void()> onAnnouncement)
{
    auto subscription = std::make_unique<Subscription>();
    subscription->onAnnouncement = std::move (onAnnouncement);

    if (!subscription->open())
        return nullptr;

    subscription->reader = std::thread ([s = subscription.get()] { s->run(); });
    return std::unique_ptr<SequencerAnnouncements> (new SequencerAnnouncements (std::move (subscription)));
}

SequencerAnnouncements::SequencerAnnouncements (std::unique_ptr<Subscription> s)
    : subscription (std::move (s))
{
}

SequencerAnnouncements::~SequencerAnnouncements() = default;
