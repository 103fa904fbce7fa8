#include "core/ShownText.h"

#include <gtest/gtest.h>

TEST (ShownText, ControlCharactersShowAndLongWordsAreShortened)
{
    const auto c1 = juce::String::charToString (0x9b); // the one-character CSI of a VT220
    const auto ellipsis = juce::String::charToString (0x2026);

    const std::pair<juce::String, juce::String> cases[] = {
        { "Plinx MIDI 1", "Plinx MIDI 1" },
        { "", "" },
        { "  two  blanks ", "  two  blanks " },
        { "\x1b]0;owned\x07 title", "\\x1B]0;owned\\x07 title" }, // would set the terminal's title
        { "a\tb\nc\rd\x7f", "a\\x09b\\x0Ac\\x0Dd\\x7F" },
        { c1 + "2J", "\\x9B2J" },
        { "caf" + juce::String::charToString (0xe9) + " \\x1B", "caf" + juce::String::charToString (0xe9) + " \\x1B" },
    };

    for (const auto& [text, shown] : cases)
        EXPECT_EQ (shownText (text), shown) << text;

    // Words counted as given; one over the limit keeps its start and end.
    EXPECT_EQ (shownText ("a " + juce::String::repeatedString ("x", 10) + " z", 10),
               "a " + juce::String::repeatedString ("x", 10) + " z");
    EXPECT_EQ (shownText ("a " + juce::String::repeatedString ("x", 10) + "y z", 10),
               "a xxxx" + ellipsis + "y (11 characters) z");
    EXPECT_EQ (shownText ("\x1b" + juce::String::repeatedString ("x", 10), 10),
               "\\x1Bxxx" + ellipsis + "x (11 characters)");
    EXPECT_EQ (shownText ("named \"" + juce::String::repeatedString ("x", 11) + "\";", 10),
               "named \"xxxx" + ellipsis + "x\"; (11 characters)"); // the quotes kept, not counted

    // The default keeps any path or name a person types whole.
    const auto path = "/home/line-3/" + juce::String::repeatedString ("firmware/", 20) + "fw.syx";
    EXPECT_EQ (shownText (path), path);
}
