#pragma once

/** Asks the system to wake the calling thread as near the end of each of its timed waits as
    it can, never earlier. Called by the upload thread, whose pauses are the pedal's timing.

    Linux lets a thread's wake-ups slip by its timer slack (50 microseconds by default) so
    that it can gather them; the upload thread's slack is made as small as the kernel allows,
    which leaves every other thread as it was. On Windows there is nothing to do: JUCE sets
    the system's timer to 1 ms for the whole process. */
void wakeOnTime();
