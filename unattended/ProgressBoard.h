#pragma once

#include <juce_core/juce_core.h>

/** Several lines drawn again in place on a terminal, one a pedal, as the single line of
    UploadReport is for one: each drawing goes back to the first line of the block (a
    cursor up, then a carriage return), writes every line again and clears what is left of
    it on the right. The caller fits each line to the terminal less one column, so that no
    line wraps and the block keeps its height. Pure: it returns the text, the caller writes it.
*/
class ProgressBoard
{
public:
    /** The text that draws these lines in place of those drawn before, or nothing when they
        have not changed. The first drawing begins at the start of the line the cursor is on,
        which what came before must have ended; the cursor stays at the end of the last line. */
    juce::String draw (const juce::StringArray& lines);

    /** Whether nothing has been drawn yet: the next drawing makes the block. */
    bool isEmpty() const { return drawn.isEmpty(); }

    /** The next drawing makes the block again, as when the text of the first one was lost. */
    void forget() { drawn.clear(); }

    /** What ends the block, so that what follows begins a line of its own; "" when nothing
        was drawn. */
    juce::String end() const { return drawn.isEmpty() ? juce::String() : juce::String ("\n"); }

private:
    juce::StringArray drawn;
};
