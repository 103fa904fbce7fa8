#include "support/Patience.h"
#include "support/VirtualPorts.h"
#include "transport/MidiInterfaceClass.h"

#include <gtest/gtest.h>
#include <set>

// A sender on its own thread while the message thread opens and closes the output port:
// the port must never be closed or replaced under a send.
TEST (TransportConcurrency, SwitchingPortsWhileSending)
{
    VirtualPorts ports (2);
    MidiInterfaceClass midi (true, false);

    struct Sender : juce::Thread
    {
        explicit Sender (MidiInterfaceClass& m)
            : Thread ("sender"),
              transport (m)
        {
        }

        void run() override
        {
            while (!threadShouldExit())
            {
                // A SysEx message carrying its sequence number in three 7-bit bytes.
                const juce::uint8 message[] = { 0xf0,
                                                0x7d,
                                                (juce::uint8) (sent >> 14 & 0x7f),
                                                (juce::uint8) (sent >> 7 & 0x7f),
                                                (juce::uint8) (sent & 0x7f),
                                                0xf7 };
                transport.Tx (message, sizeof (message));
                ++sent;
            }
        }

        MidiInterfaceClass& transport;
        std::atomic<int> sent { 0 };
    } sender (midi);

    sender.startThread();

    for (int i = 0; i < 3000; ++i)
    {
        switch (i % 3)
        {
            case 0: midi.openOutputDevice (1); break;
            case 1: midi.openOutputDevice (2); break;
            default: midi.setOutputDisconnected(); break;
        }

        if (i % 100 == 0)
            juce::Thread::yield();
    }

    // On a busy machine the sender may not have run at all yet: it stops once a send begun
    // after this last opening has returned, so that something was recorded. The message loop
    // is not run: the selector's own notification would close the port once more.
    midi.openOutputDevice (1);
    const auto sentBeforeLastOpening = sender.sent.load();

    for (int waited = 0; sender.sent <= sentBeforeLastOpening + 1 && waited < patience; ++waited)
        juce::Thread::sleep (1);

    sender.stopThread (patience);

    std::set<int> seen;

    for (int port = 0; port < 2; ++port)
    {
        int previous = -1;

        for (const auto& message : ports.service.sentTo (port))
        {
            ASSERT_EQ (message.bytes.size(), 6u);
            const int number = message.bytes[2] << 14 | message.bytes[3] << 7 | message.bytes[4];
            EXPECT_GT (number, previous) << "port " << port << " recorded out of order";
            EXPECT_TRUE (seen.insert (number).second) << "message " << number << " recorded twice";
            previous = number;
        }
    }

    ASSERT_FALSE (seen.empty());
    EXPECT_LT (*seen.rbegin(), sender.sent.load());
    EXPECT_EQ (ports.service.getEvents().size(), 3000 / 3 * 4 + 1); // every open had its close
}
