#pragma once

#include <juce_core/juce_core.h>

/** Text from outside (an argument, a port's name, a path) as a line may show it to a person:
    every control character written out as \xHH (C0, DEL and C1: "\x1B]0;title\x07" shows, and
    sets no terminal's title), so that what a line echoes can never steer the terminal it is
    read on; and each word longer than longestWord characters shortened in its middle, with an
    ellipsis and the word's length, so that the line that echoes it stays one a person reads. */
juce::String shownText (const juce::String& text, int longestWord = 200);
