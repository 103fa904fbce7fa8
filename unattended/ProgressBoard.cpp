#include "ProgressBoard.h"

juce::String ProgressBoard::draw (const juce::StringArray& lines)
{
    if (lines == drawn)
        return {};

    juce::String text;

    // Up to the block's first line: the cursor is on its last. Each line then begins at the
    // start of its own.
    if (drawn.size() > 1)
        text << "\x1b[" << (drawn.size() - 1) << "A";

    for (int i = 0; i < lines.size(); ++i)
        text << (i > 0 ? "\n" : "") << "\r" << lines[i] << "\x1b[K";

    drawn = lines;
    return text;
}
