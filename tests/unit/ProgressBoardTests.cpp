#include "unattended/ProgressBoard.h"

#include <gtest/gtest.h>

TEST (ProgressBoard, DrawsItsLinesAgainInPlace)
{
    ProgressBoard board;
    EXPECT_TRUE (board.isEmpty());
    EXPECT_EQ (board.end(), "") << "nothing drawn, nothing to end";

    struct Step
    {
        juce::StringArray lines;
        juce::String text;
    };

    const Step steps[] = {
        // The first drawing makes the block from the line the cursor is on; each line clears
        // what is right of it.
        { { "a 1", "b 1", "c 1" }, "\ra 1\x1b[K\n\rb 1\x1b[K\n\rc 1\x1b[K" },
        { { "a 1", "b 1", "c 1" }, "" }, // nothing changed
        // Then back up two lines from the last, and all three again.
        { { "a 2", "b 1", "c 1" }, "\x1b[2A\ra 2\x1b[K\n\rb 1\x1b[K\n\rc 1\x1b[K" },
        { { "a 2", "b 2", "" }, "\x1b[2A\ra 2\x1b[K\n\rb 2\x1b[K\n\r\x1b[K" },
    };

    for (const auto& s : steps)
        EXPECT_EQ (board.draw (s.lines), s.text) << s.lines.joinIntoString ("|");

    EXPECT_FALSE (board.isEmpty());
    EXPECT_EQ (board.end(), "\n");

    // A block whose first drawing was lost is made again, not drawn over the lines above it.
    board.forget();
    EXPECT_EQ (board.draw ({ "a 3", "b 3", "c 3" }), "\ra 3\x1b[K\n\rb 3\x1b[K\n\rc 3\x1b[K");

    ProgressBoard one;
    one.draw ({ "x" });
    EXPECT_EQ (one.draw ({ "y" }), "\ry\x1b[K") << "one line goes back to its start alone";
}
