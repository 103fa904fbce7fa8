#pragma once

#include "Bytes.h"
#include "Listeners.h"
#include "MessageLoop.h"
#include "VirtualPorts.h"
#include "core/ProcessState.h"
#include "firmware/FirmwareBaseClass.h"
#include "transport/MidiInterfaceClass.h"

#include <atomic>
#include <vector>

/** An image made of the given bytes. */
class BytesImage : public FirmwareBaseClass
{
public:
    explicit BytesImage (Bytes imageBytes, int fullSpeedFlag = 0)
        : FirmwareBaseClass ("test", "0", 0),
          bytes (std::move (imageBytes))
    {
        codePtr = bytes.empty() ? nullptr : bytes.data();
        size = (juce::int64) bytes.size();
        setFullSpeed (fullSpeedFlag);
    }

    Bytes bytes;
};

/** The real MIDI transport, noting what the sender's reporter said at each send, with
    hooks around each send (called on the upload thread with the send's number, from 1). */
class ObservedTransport : public MidiInterfaceClass
{
public:
    ObservedTransport()
        : MidiInterfaceClass (true, false)
    {
    }

    struct Observation
    {
        double progress;
        juce::String status;
        bool componentEnabled;
        juce::uint32 counter; // the millisecond counter
    };

    int Tx (const void* data, unsigned long length) override;

    std::function<Observation()> observe; // set by the test; called on the upload thread
    std::vector<Observation> observations;

    std::function<void (size_t)> beforeSend; // may hold the thread up, as a busy machine would
    std::function<void (size_t)> afterSend;
    std::atomic<size_t> sends { 0 };
};

/** Counts quit requests while it lives, and sets autoupdate as asked. */
struct QuitWatch
{
    explicit QuitWatch (bool autoupdateFlag = false);
    ~QuitWatch();

    std::atomic<int> requests { 0 };
};
