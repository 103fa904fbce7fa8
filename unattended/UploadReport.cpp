/*
 * Turns successive snapshots of an upload's tally, paired with readings of a wrapping millisecond
 * counter, into lines of progress text. The small helpers derive a percentage, the time since the
 * last send and a stall from one snapshot, and both the terminal line and the log lines are built
 * on them. Between calls update() remembers what it last returned: the line drawn on a terminal,
 * or the tenth and the stall told in a log. Its text is therefore right only if the caller wrote
 * out every earlier one, in order, before end() closes the report.
 */
#include "UploadReport.h"

#include <limits>

namespace
{
using Tally = BasicSysexProtocolClass::Tally;

juce::uint32 percentOf (const Tally& t)
{
    // The product is taken in 64 bits, as bytes times 100 would overflow 32 bits from about 43
    // million bytes. Rounding down keeps 100 for the moment every byte has gone.
    return t.byteCount == 0 ? 0 : (juce::uint32) ((juce::uint64) t.bytesSent * 100 / t.byteCount);
}

juce::uint32 sinceLastSend (const Tally& t, juce::uint32 now)
{
    // The tally is read after the time, so it may hold a send that returned since: that send
    // was just now, not the counter's whole turn ago.
    const auto since = now - t.lastSendTime; // wraps as the counter does
    // With now at 1000 and a send at 1003 the difference wraps to 4294967293, which is -3 when
    // read as signed, so the result is 0.
    return (juce::int32) since < 0 ? 0 : since;
}

/** A message is due and well overdue. */
bool isStalled (const Tally& t, juce::uint32 now)
{
    // Once the last message is out nothing more is due, so its pause never counts as a stall.
    // After a message of 256 bytes at the normal pace the pause is 95 ms, and the stall begins
    // past 2095 ms.
    return t.messagesSent < t.messageCount && sinceLastSend (t, now) > t.pauseAfterLast + UploadReport::stallMargin;
}

/** " 74/297 messages": as wide as the count, so the line does not jump as it grows. */
juce::String messagesOf (const Tally& t)
{
    const auto all = juce::String (t.messageCount);
    return juce::String (t.messagesSent).paddedLeft (' ', all.length()) + "/" + all + " messages";
}
} // namespace

UploadReport::UploadReport (bool terminal, bool full, juce::uint32 start, const juce::String& pedalLabel)
    : onTerminal (terminal),
      fullSpeed (full),
      startTime (start),
      label (pedalLabel),
      prefix ("Brellomat: " + (pedalLabel.isEmpty() ? juce::String() : pedalLabel + ": "))
{
}

juce::String UploadReport::formatDuration (juce::uint32 milliseconds)
{
    const auto seconds = milliseconds / 1000;
    const auto twoDigits = [] (juce::uint32 n) { return juce::String (n).paddedLeft ('0', 2); };

    if (seconds >= 3600)
        return juce::String (seconds / 3600) + ":" + twoDigits (seconds / 60 % 60) + ":" + twoDigits (seconds % 60);

    return juce::String (seconds / 60) + ":" + twoDigits (seconds % 60);
}

juce::String UploadReport::formatSeconds (juce::uint32 milliseconds)
{
    // Dividing by 100 first drops the hundredths: 4789 ms gives 4 and 47 % 10, so "4.7 s".
    return juce::String (milliseconds / 1000) + "." + juce::String (milliseconds / 100 % 10) + " s";
}

juce::String UploadReport::formatCount (juce::uint32 count)
{
    auto digits = juce::String (count);

    // Working from the right, a comma put in never shifts the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. Stopping at 0 keeps a leading comma off 123.
    for (int at = digits.length() - 3; at > 0; at -= 3)
        digits = digits.substring (0, at) + "," + digits.substring (at);

    return digits;
}

juce::String UploadReport::begin (const juce::String& imageTitle, const juce::String& portDescription, const Tally& t) const
{
    const auto pace = fullSpeed ? juce::String ("at full speed (15 ms after each message)")
                                : juce::String ("at the normal pace (n / 3 + 10 ms after a message of n bytes)");

    const auto to = label.isEmpty() ? " to " + portDescription : juce::String();

    // The estimate sums the pauses alone, without the time the sends themselves take.
    return prefix + "sending " + imageTitle.trim() + to + ": " + formatCount (t.messageCount) +
           " messages, " + formatCount (t.byteCount) + " bytes " + pace + ", about " +
           formatDuration (BasicSysexProtocolClass::pausesFor (t.byteCount, t.messageCount, fullSpeed)) + "\n";
}

void UploadReport::setTerminalColumns (int columns)
{
    terminalColumns = columns;
}

int UploadReport::lineLimit() const
{
    return (terminalColumns > 0 ? terminalColumns : 80) - 1;
}

juce::uint32 UploadReport::timeLeft (const Tally& t, juce::uint32 now) const
{
    // What is left of the pause under way: no rate can make the upload end before it does.
    const auto pauseLeft = t.pauseAfterLast - juce::jmin (t.pauseAfterLast, sinceLastSend (t, now));
    const auto elapsed = now - startTime;

    // Without a byte sent or a millisecond gone there is no rate, and the division below would be
    // by zero.
    if (t.bytesSent == 0 || elapsed == 0)
        return pauseLeft + BasicSysexProtocolClass::pausesFor (t.byteCount - t.bytesSent,
                                                               t.messageCount - t.messagesSent, fullSpeed);

    // 12,000 of 48,000 bytes in 10,000 ms leave 36,000 bytes, so 30,000 ms. The product needs 64
    // bits.
    const auto measured = (juce::uint64) elapsed * (t.byteCount - t.bytesSent) / t.bytesSent;
    // With every byte sent the measured time is 0, and the lower bound still shows the last pause
    // running out.
    return (juce::uint32) juce::jlimit<juce::uint64> (pauseLeft, std::numeric_limits<juce::uint32>::max(), measured);
}

juce::String UploadReport::terminalLine (const Tally& t, juce::uint32 now) const
{
    const auto percent = percentOf (t);
    const auto all = juce::String (t.messageCount);
    const auto count = juce::String (t.messagesSent).paddedLeft (' ', all.length()) + "/" + all;
    const auto stalledFor = formatDuration (sinceLastSend (t, now));
    const auto stalled = isStalled (t, now);

    const auto percentage = juce::String (percent).paddedLeft (' ', 3) + "%";
    const auto elapsed = formatDuration (now - startTime) + " elapsed";
    const auto state = stalled ? "STALLED: no message for " + stalledFor : formatDuration (timeLeft (t, now)) + " left";
    // Differs from the full state only in a stall; the time left has no shorter form.
    const auto shortState = stalled ? "STALLED " + stalledFor : state;

    // From the fullest line to the barest, each with the bar or without it.
    struct Layout
    {
        juce::StringArray parts;
        bool bar;
    };

    const Layout layouts[] = {
        { { percentage, count + " messages", elapsed, state }, true },
        { { percentage, count + " messages", state }, true },
        { { percentage, count, state }, true },
        { { percentage, count, state }, false },
        { { percentage, count, shortState }, false },
        { { percentage, shortState }, false },
    };

    const auto limit = lineLimit();
    juce::String text;

    for (const auto& layout : layouts)
    {
        text = layout.parts.joinIntoString ("  ");

        if (!layout.bar && text.length() <= limit)
            return text;

        // "[", the cells, "] " before the text.
        const auto cells = juce::jmin (barCells, limit - text.length() - 3);

        // Text too long for the limit makes cells small or negative, which moves on to the next
        // layout. At 60 columns the limit is 59: a text of 47 leaves 9 cells, too few, while the
        // 33 without the elapsed time leave 23.
        if (layout.bar && cells >= fewestBarCells)
        {
            // Rounded down, so the bar fills only at 100%: 99% of 24 cells is 23.
            const auto filled = (int) percent * cells / 100;
            return "[" + juce::String::repeatedString ("#", filled) +
                   juce::String::repeatedString ("-", cells - filled) + "] " + text;
        }
    }

    return text.substring (0, juce::jmax (0, limit)); // a terminal narrower than any of them
}

juce::String UploadReport::update (const Tally& t, juce::uint32 now)
{
    if (onTerminal)
    {
        const auto line = terminalLine (t, now);

        // Times change once a second at most, so frequent calls mostly find the same line and
        // write nothing.
        if (line == drawn)
            return {};

        // Blanks cover what is left of a longer line drawn before, as far as the line may reach.
        const auto cover = juce::jmin (drawn.length(), lineLimit()) - line.length();
        const auto text = "\r" + line + juce::String::repeatedString (" ", juce::jmax (0, cover));
        drawn = line;
        return text;
    }

    juce::String text;

    // The flag lets each stall give one line when it begins and one when it ends, however often
    // this is called between.
    if (isStalled (t, now) && !stallReported)
    {
        stallReported = true;
        text << prefix << "STALLED: no message for " << formatDuration (sinceLastSend (t, now)) << " after message "
             << juce::String (t.messagesSent) << " of " << juce::String (t.messageCount) << "\n";
    }
    else if (!isStalled (t, now) && stallReported)
    {
        stallReported = false;
        text << prefix << "moving again\n";
    }

    const auto tenths = percentOf (t) / 10;

    // A jump over several tenths, say from 9% to 31%, gives a single line. The tenth at 100% is
    // left out, as the closing line follows it.
    if (tenths > tenthsReported && tenths < 10)
    {
        tenthsReported = tenths;
        text << prefix << juce::String (percentOf (t)).paddedLeft (' ', 3) << "%  " << messagesOf (t) << ", "
             << formatCount (t.bytesSent) << " of " << formatCount (t.byteCount) << " bytes after "
             << formatSeconds (now - startTime) << "\n";
    }

    return text;
}

juce::String UploadReport::end (const juce::String& outcome) const
{
    // Only update() on a terminal sets drawn, and its line has no newline yet. A caller that draws
    // terminalLine() itself gets none here and has to leave its own line first.
    return (drawn.isNotEmpty() ? "\n" : "") + prefix + outcome + "\n";
}
