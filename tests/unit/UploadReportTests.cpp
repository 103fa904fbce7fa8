#include "unattended/UploadReport.h"

#include <gtest/gtest.h>

namespace
{
using Tally = BasicSysexProtocolClass::Tally;

constexpr juce::uint32 start = 100000;

/** The built-in image: 297 messages of 9, 295 x 160 and 9 bytes; k of them sent, the last at sentAt. */
Tally builtInAfter (juce::uint32 k, juce::uint32 sentAt, bool fullSpeed = true)
{
    const auto bytes = k == 0 ? 0 : k == 297 ? 47218 : 9 + (k - 1) * 160;
    const auto lastLength = k == 0 ? 0 : k == 1 || k == 297 ? 9 : 160;
    return { k, 297, bytes, 47218, sentAt, k == 0 ? 0 : BasicSysexProtocolClass::pauseLimit (lastLength, fullSpeed) };
}
} // namespace

TEST (UploadReport, DurationsAndCounts)
{
    const std::pair<juce::uint32, const char*> durations[] = {
        { 0, "0:00" },       { 999, "0:00" },      { 4700, "0:04" },       { 59999, "0:59" },        { 60000, "1:00" },
        { 750000, "12:30" }, { 3599999, "59:59" }, { 3723000, "1:02:03" }, { 36000000, "10:00:00" },
    };

    for (const auto& [ms, text] : durations)
        EXPECT_EQ (UploadReport::formatDuration (ms), text) << ms;

    const std::pair<juce::uint32, const char*> counts[] = {
        { 0, "0" },          { 999, "999" },        { 1000, "1,000" },
        { 47218, "47,218" }, { 123456, "123,456" }, { 4294967295u, "4,294,967,295" },
    };

    for (const auto& [count, text] : counts)
        EXPECT_EQ (UploadReport::formatCount (count), text) << count;

    const std::pair<juce::uint32, const char*> seconds[] = {
        { 0, "0.0 s" }, { 99, "0.0 s" }, { 500, "0.5 s" }, { 4799, "4.7 s" }, { 351200, "351.2 s" },
    };

    for (const auto& [ms, text] : seconds)
        EXPECT_EQ (UploadReport::formatSeconds (ms), text) << ms;
}

TEST (UploadReport, OpeningLineNamesImagePortCountsAndPace)
{
    const auto tally = builtInAfter (0, start);

    EXPECT_EQ (UploadReport (false, true, start).begin ("Plinx version 1.1.01 - R353", "\"Virtual Out 2\"", tally),
               "Brellomat: sending Plinx version 1.1.01 - R353 to \"Virtual Out 2\": 297 messages, 47,218 bytes "
               "at full speed (15 ms after each message), about 0:04\n");

    // A file image's title ends in a blank; the pauses at the normal pace come to 18.7 s.
    EXPECT_EQ (UploadReport (true, false, start).begin ("plinx version ", "\"Plinx MIDI 1\" (serial 0002)", tally),
               "Brellomat: sending plinx version to \"Plinx MIDI 1\" (serial 0002): 297 messages, 47,218 bytes at the normal pace "
               "(n / 3 + 10 ms after a message of n bytes), about 0:18\n");
}

TEST (UploadReport, LogHasALineAtEachFurtherTenthAndWhenItStalls)
{
    UploadReport report (false, true, start);

    struct Step
    {
        juce::uint32 sent, sentAt, now;
        juce::String text;
    };

    const Step steps[] = {
        { 0, start, start + 5, "" },
        { 30, start + 500, start + 510, "" }, // 9.8 %
        { 31, start + 515, start + 520, "Brellomat:  10%   31/297 messages, 4,809 of 47,218 bytes after 0.5 s\n" },
        { 32, start + 530, start + 540, "" }, // the same tenth
        { 33, start + 545, start + 544, "" }, // sent after the time was read: no stall
        // Messages 33 to 120 in one step: one line, with what was really sent.
        { 120, start + 2000, start + 2005, "Brellomat:  40%  120/297 messages, 19,049 of 47,218 bytes after 2.0 s\n" },
        { 120, start + 2000, start + 4015, "" }, // 15 ms + 2 s after the last message: not yet stalled
        { 120, start + 2000, start + 4016, "Brellomat: STALLED: no message for 0:02 after message 120 of 297\n" },
        { 120, start + 2000, start + 9000, "" }, // said once
        { 121, start + 9001, start + 9002, "Brellomat: moving again\n" },
        { 296, start + 20000, start + 20001,
          "Brellomat:  99%  296/297 messages, 47,209 of 47,218 bytes after 20.0 s\n" },
        { 297, start + 20015, start + 40000, "" }, // the closing line says the rest; nothing is due
    };

    for (const auto& s : steps)
        EXPECT_EQ (report.update (builtInAfter (s.sent, s.sentAt), s.now), s.text) << s.sent << " at " << s.now;

    EXPECT_EQ (report.end ("Update completed"), "Brellomat: Update completed\n");
}

TEST (UploadReport, TerminalLineIsDrawnAgainInPlace)
{
    UploadReport report (true, true, start);

    struct Step
    {
        juce::uint32 sent, sentAt, now;
        juce::String text;
    };

    const Step steps[] = {
        // Left: 297 pauses of 15 ms.
        { 0, start, start + 1, "\r[------------------------]   0%    0/297 messages  0:00 elapsed  0:04 left" },
        { 0, start, start + 2, "" }, // nothing changed on the line
        // Left: 10 ms of the pause under way and 197 pauses more.
        { 100, start + 1500, start + 1505,
          "\r[#######-----------------]  33%  100/297 messages  0:01 elapsed  0:02 left" },
        // In 80 columns the longer state gets a shorter bar.
        { 100, start + 1500, start + 3516,
          "\r[###-------]  33%  100/297 messages  0:03 elapsed  STALLED: no message for 0:02" },
        // A shorter line covers the rest of the longer one with blanks. The stall has slowed
        // the rate measured so far: 16,009 bytes in 3.5 s leave 6.8 s for the other 31,209.
        { 101, start + 3520, start + 3521,
          "\r[#######-----------------]  33%  101/297 messages  0:03 elapsed  0:06 left" +
              juce::String::repeatedString (" ", 5) },
        { 297, start + 6000, start + 6015,
          "\r[########################] 100%  297/297 messages  0:06 elapsed  0:00 left" },
    };

    for (const auto& s : steps)
        EXPECT_EQ (report.update (builtInAfter (s.sent, s.sentAt), s.now), s.text) << s.sent << " at " << s.now;

    EXPECT_EQ (report.end ("Update completed"), "\nBrellomat: Update completed\n");
}

TEST (UploadReport, TimeLeftAtTheNormalPaceCountsThePauseUnderWay)
{
    UploadReport report (true, false, start);

    // After message 1 (9 bytes, 13 ms) of a 40,000-byte message and another 9: 13 + 13,343 + 13 ms.
    const Tally tally { 1, 3, 9, 40018, start, 13 };
    EXPECT_TRUE (report.update (tally, start).contains ("0:13 left"));

    // After the 40,000-byte message, 6 s into its pause of 13,343 ms: 7.3 s and 13 ms are left.
    const Tally late { 2, 3, 40009, 40018, start + 100, 13343 };
    EXPECT_TRUE (report.update (late, start + 99).contains ("0:00 elapsed  0:13 left")); // sent after the time was read
    EXPECT_TRUE (report.update (late, start + 6100).contains ("0:07 left"));
    EXPECT_FALSE (report.update (late, start + 15442).contains ("STALLED")); // the pause and the margin
    EXPECT_TRUE (report.update (late, start + 15444).contains ("STALLED: no message for 0:15"));
}

namespace
{
/** An image of 100,000 messages of 3 bytes at the normal pace (11 ms after each by the
    schedule); k of them sent, the last at sentAt. */
Tally smallMessagesAfter (juce::uint32 k, juce::uint32 sentAt)
{
    return { k, 100000, 3 * k, 300000, sentAt, BasicSysexProtocolClass::pauseLimit (3, false) };
}
} // namespace

TEST (UploadReport, TerminalLineFitsTheTerminal)
{
    struct Case
    {
        int columns; // 0: not known
        Tally tally;
        juce::uint32 now;
        juce::String line;
    };

    const auto at1505 = builtInAfter (101, start + 1500);
    const auto stalled = builtInAfter (101, start + 1500); // and nothing more 3.5 s on
    const auto third = smallMessagesAfter (33000, start + 388400);

    const Case cases[] = {
        { 80, at1505, start + 1505, "[#######-----------------]  33%  101/297 messages  0:01 elapsed  0:02 left" },
        { 0, at1505, start + 1505, "[#######-----------------]  33%  101/297 messages  0:01 elapsed  0:02 left" },
        { 40, at1505, start + 1505, "[###---------]  33%  101/297  0:02 left" },
        { 40, stalled, start + 5000, " 33%  101/297  STALLED 0:03" },
        { 20, at1505, start + 1505, " 33%  0:02 left" },
        { 8, at1505, start + 1505, " 33%  0" },
        // Longer counts and times: the bar gives up cells first.
        { 80, third, start + 388410,
          "[#######---------------]  33%   33000/100000 messages  6:28 elapsed  13:08 left" },
        { 40, third, start + 388410, " 33%   33000/100000  13:08 left" },
    };

    for (const auto& c : cases)
    {
        UploadReport report (true, false, start);
        report.setTerminalColumns (c.columns);
        const auto text = report.update (c.tally, c.now);

        EXPECT_EQ (text, "\r" + c.line) << c.columns << " columns";
        EXPECT_LT (c.line.length(), c.columns > 0 ? c.columns : 80);
    }
}

TEST (UploadReport, BlanksOverALongerLineNeverReachTheLastColumn)
{
    UploadReport report (true, true, start);
    ASSERT_EQ (report.update (builtInAfter (101, start + 1500), start + 1505).length(), 1 + 74);

    // The window is made narrower: the shorter line is not followed by 35 blanks that would
    // wrap it onto a new line.
    report.setTerminalColumns (40);
    EXPECT_EQ (report.update (builtInAfter (102, start + 1520), start + 1525),
               juce::String ("\r[####--------]  34%  102/297  0:02 left"));
}

TEST (UploadReport, TimeLeftFollowsTheRateMeasuredSoFar)
{
    struct Case
    {
        const char* what;
        Tally tally;
        juce::uint32 now;
        const char* left; // the schedule would say otherwise
    };

    const Case cases[] = {
        // 11.77 ms a message where the schedule says 11: 90,000 messages left take 17:39, not 16:30.
        { "100,000 small messages", smallMessagesAfter (10000, start + 117695), start + 117700, "17:39 left" },
        // Twice the schedule's time so far: 5.9 s left, not 2.9 s.
        { "a slow port", builtInAfter (100, start + 2995), start + 3000, "0:05 left" },
    };

    for (const auto& c : cases)
    {
        UploadReport report (true, false, start);
        const auto line = report.update (c.tally, c.now);
        EXPECT_TRUE (line.endsWith (c.left)) << c.what << ": " << line;
    }
}

TEST (UploadReport, ALabelledReportNamesItsPedalOnEveryLine)
{
    const juce::String label = "2 \"Plinx MIDI 2\"";
    UploadReport report (false, true, start, label);

    EXPECT_EQ (report.begin ("Plinx version 1.1.01 - R353", "\"Plinx MIDI 2\"", builtInAfter (0, start)),
               "Brellomat: 2 \"Plinx MIDI 2\": sending Plinx version 1.1.01 - R353: 297 messages, 47,218 bytes at "
               "full speed (15 ms after each message), about 0:04\n");
    EXPECT_EQ (report.update (builtInAfter (31, start + 515), start + 520),
               "Brellomat: 2 \"Plinx MIDI 2\":  10%   31/297 messages, 4,809 of 47,218 bytes after 0.5 s\n");
    EXPECT_EQ (report.update (builtInAfter (31, start + 515), start + 2600),
               "Brellomat: 2 \"Plinx MIDI 2\": STALLED: no message for 0:02 after message 31 of 297\n");
    EXPECT_EQ (report.update (builtInAfter (120, start + 2700), start + 2705),
               "Brellomat: 2 \"Plinx MIDI 2\": moving again\n"
               "Brellomat: 2 \"Plinx MIDI 2\":  40%  120/297 messages, 19,049 of 47,218 bytes after 2.7 s\n");
    EXPECT_EQ (report.end ("Update completed"), "Brellomat: 2 \"Plinx MIDI 2\": Update completed\n");

    // The line drawn in place is the same with a label or without: the caller puts the label before it.
    UploadReport onTerminal (true, true, start, label);
    onTerminal.setTerminalColumns (40);
    EXPECT_EQ (onTerminal.terminalLine (builtInAfter (101, start + 1500), start + 1505),
               "[###---------]  33%  101/297  0:02 left");
}
