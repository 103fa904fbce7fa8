/*
 * Splits the text at spaces, shortens each overlong word, then escapes its control characters; in
 * that order the cut can never split an escape such as \x1B.
 */
#include "ShownText.h"

namespace
{
bool isControl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

juce::String shortenedWord (const juce::String& word, int longestWord)
{
    if (word.length() <= longestWord)
        return word;

    // The quotes and punctuation around a name stay outside what is shortened and counted.
    const auto before = word.length() - word.trimCharactersAtStart ("\"'([").length();
    const auto after = word.length() - word.trimCharactersAtEnd ("\"')],;:.").length();
    const auto core = word.substring (before, word.length() - after);
    // With longestWord 200, kept is 100: the first 75 and the last 25 characters of the core stay
    // around the ellipsis.
    const auto kept = juce::jmax (2, longestWord / 2);

    return word.substring (0, before) + core.substring (0, kept - kept / 4) + juce::String::charToString (0x2026) +
           core.substring (core.length() - kept / 4) + word.substring (word.length() - after) + " (" +
           juce::String (core.length()) + " characters)";
}

juce::String withControlsWritten (const juce::String& text)
{
    juce::String shown;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // No control character is above 0x9f, so two digits always suffice: a tab becomes \x09.
        if (isControl (c))
            shown << "\\x" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
        else
            shown << juce::String::charToString (c);
    }

    return shown;
}
} // namespace

juce::String shownText (const juce::String& text, int longestWord)
{
    // Words are counted as they were given, before their control characters are written out.
    juce::StringArray words;
    // Only a space separates words: a tab or newline stays inside its word, and a run of spaces
    // gives empty words, which the join turns back into the same run.
    words.addTokens (text, " ", {});

    for (auto& word : words)
        word = withControlsWritten (shortenedWord (word, longestWord));

    return words.joinIntoString (" ");
}
