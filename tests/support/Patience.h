#pragma once

/** How long a test waits for something it expects to happen: the app exits, a window shows,
    a message goes out, a thread ends. Not a claim about the app's speed: a slow or loaded
    machine only makes the test slower, and ctest's own --timeout per test (scripts/test.sh)
    ends a test that truly hangs. A check that something does NOT happen cannot use it. */
inline constexpr int patience = 10 * 60 * 1000;
