#pragma once

#include "Patience.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <vector>

/** The pause the pedal is owed after a message of n bytes, in milliseconds: n / 3 + 10, or
    15 at full speed. The tests' own yardstick, kept apart from the protocol's. */
inline juce::int64 pauseLimitMs (size_t messageLength, bool fullSpeed)
{
    return fullSpeed ? 15 : (juce::int64) messageLength / 3 + 10;
}

/** The length of a message whose pause (over 80 minutes) outlasts any wait of a test many
    times over: until it ends nothing more can go out, so a check that nothing more did, or
    that a stop ended the pause, is certain rather than timed. The test process and the app
    each hold a few copies of its 15 MB at most. */
constexpr size_t longPauseMessageLength = 15000000;
static_assert (longPauseMessageLength / 3 > 8 * (size_t) longestPatience);

/** The shortest gap in real time from a message's send to the next send, in microseconds:
    its whole pause limit. The stamps are read during each send, before it returns, and the
    pause begins only once it has, so nothing can make a gap that the pedal saw come out
    shorter than its limit. */
inline juce::int64 shortestGapMicroseconds (size_t messageLength, bool fullSpeed)
{
    return pauseLimitMs (messageLength, fullSpeed) * 1000;
}

/** Each gap between recorded sends (anything with microseconds and bytes members) is at
    least the shortest gap after the message before it. */
template <typename Message>
void expectGapsAtLeastTheirLimits (const std::vector<Message>& sent, bool fullSpeed)
{
    for (size_t i = 1; i < sent.size(); ++i)
        ASSERT_GE (sent[i].microseconds - sent[i - 1].microseconds,
                   shortestGapMicroseconds (sent[i - 1].bytes.size(), fullSpeed))
            << "gap after message " << i - 1 << " of " << sent[i - 1].bytes.size() << " bytes";
}
