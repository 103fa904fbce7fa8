/*
 * Checks the whole text of the table that sums up an update of several pedals. One list holds a
 * pedal for each of four results, and pedalTable's output is compared character for character, so
 * a change in wording, spacing or number format shows up here.
 */
#include "unattended/PedalTable.h"

#include <gtest/gtest.h>

TEST (PedalTable, ARowAPedalWithWhyEachOneDidNotComplete)
{
    // Builds a record with the same totals for each pedal, 297 messages and 47218 bytes. Negative
    // milliseconds stand for a pedal that never started: both times stay 0.
    const auto pedal = [] (int id, const char* port, PedalResult result, juce::uint32 sent, juce::uint32 bytes,
                           juce::int64 milliseconds, const char* reason)
    {
        UpdateRecord::Pedal p;
        p.id = id;
        p.port = port;
        p.result = result;
        p.messagesSent = sent;
        p.messageCount = 297;
        p.bytesSent = bytes;
        p.byteCount = 47218;
        p.startedAt = milliseconds < 0 ? 0 : 1709210096000;
        p.endedAt = milliseconds < 0 ? 0 : 1709210096000 + milliseconds;
        p.reason = reason;
        return p;
    };

    // Pedal 12 comes before pedal 4 on purpose: the rows must keep the order of the list and not
    // be sorted by id.
    const std::vector<UpdateRecord::Pedal> pedals {
        pedal (1, "Virtual Out 1", PedalResult::completed, 297, 47218, 4577, ""),
        pedal (2, "Virtual Out 2", PedalResult::failed, 95, 15049, 1430,
               "the MIDI port went away after 95 of 297 messages"),
        pedal (12, "Virtual Out 12", PedalResult::notStarted, 0, 0, -1,
               "The MIDI port \"Virtual Out 12\" could not be opened"),
        pedal (4, "Virtual Out 4", PedalResult::interrupted, 126, 19849, 1900,
               "interrupted by SIGINT after 126 of 297 messages, each sent whole"),
    };

    // Times are cut to tenths, not rounded: 4577 ms gives 4.5 s. Columns are as wide as their
    // longest cell plus two spaces, so 12 "Virtual Out 12" with its 19 characters makes the first
    // one 21 wide. An empty reason leaves no spaces at the end of the row.
    EXPECT_EQ (pedalTable (pedals),
               "Brellomat: 4 pedals: 1 completed, 1 failed, 1 interrupted, 1 not-started\n"
               "Brellomat: pedal                result       messages  bytes          time   reason\n"
               "Brellomat: 1 \"Virtual Out 1\"    completed    297/297   47,218/47,218  4.5 s\n"
               "Brellomat: 2 \"Virtual Out 2\"    failed       95/297    15,049/47,218  1.4 s  the MIDI port went away "
               "after 95 of 297 messages\n"
               "Brellomat: 12 \"Virtual Out 12\"  not-started  0/297     0/47,218       -      The MIDI port \"Virtual "
               "Out 12\" could not be opened\n"
               "Brellomat: 4 \"Virtual Out 4\"    interrupted  126/297   19,849/47,218  1.9 s  interrupted by SIGINT "
               "after 126 of 297 messages, each sent whole\n");
}
