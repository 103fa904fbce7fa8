#pragma once

#include <algorithm>
#include <cstdlib>

/** The longest a test ever waits for something it expects to happen. */
inline constexpr int longestPatience = 10 * 60 * 1000;

/** How long a test waits for something it expects to happen: the app exits, a window shows,
    a message goes out, a thread ends. Not a claim about the app's speed: a slow or loaded
    machine only makes the test slower. Four minutes, well below ctest's --timeout of 600 s
    (scripts/test.sh), so that a wait that fails says what it waited for before ctest ends the
    test without a word; BRELLOMAT_TEST_PATIENCE_SECONDS asks for more, up to the longest (the
    ALSA rig's slow virtual machine, which runs its tests without ctest). A check that
    something does NOT happen cannot use it. */
inline const int patience = []
{
    const auto* seconds = std::getenv ("BRELLOMAT_TEST_PATIENCE_SECONDS");
    const auto asked = seconds != nullptr ? std::atoi (seconds) : 0;
    return asked > 0 ? std::min (asked * 1000, longestPatience) : 4 * 60 * 1000;
}();
