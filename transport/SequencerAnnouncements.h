#pragma once

#include "MidiService.h"

#include <functional>
#include <memory>

/** Linux: the ALSA sequencer's announcements (client 0, port 1) of ports that start, exit or
    change, received by a client of the process's own on a thread of its own, which blocks
    until one comes: nothing wakes while the ports stay as they are. Each batch of them calls
    the callback on that thread; announcements of clients alone call nothing (listing the
    ports opens and closes clients). The client's one port takes events only
    from its subscription, and is neither listed by JUCE nor offered to other programs. */
class SequencerAnnouncements : public MidiService::PortChangeAnnouncements
{
public:
    /** Subscribes, or gives null when the sequencer cannot be reached (no /dev/snd/seq). */
    static std::unique_ptr<SequencerAnnouncements> subscribe (std::function<void()> onAnnouncement);

    ~SequencerAnnouncements() override;

private:
    struct Subscription;
    explicit SequencerAnnouncements (std::unique_ptr<Subscription>);

    std::unique_ptr<Subscription> subscription;
};
