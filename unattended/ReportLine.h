#pragma once

#include <juce_core/juce_core.h>

/** "Brellomat: " + text + "\n": a whole line of Brellomat's own, as every line it writes to
    standard error or a report begins; the text as shownText shows it, since it may echo an
    argument, a name or a path. */
juce::String brellomatLine (const juce::String& text);

/** Writes brellomatLine (text) to standard error, never waiting longer than
    HeadlessUpdate::closingWait for a reader that does not take it. */
void printErrorLine (const juce::String& text);
