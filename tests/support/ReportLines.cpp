/*
 * Checks the text report and the JSON record of an update. The ASSERT checks guard the indexing
 * that follows them and leave only the helper, so the calling test runs on.
 */
#include "ReportLines.h"

#include <gtest/gtest.h>

void expectLogReportOfTheBuiltInImage (const juce::StringArray& lines, const juce::String& portName)
{
    ASSERT_GE (lines.size(), 3) << "an opening line, progress, a closing line:\n" << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "Brellomat: sending Plinx version 1.1.01 - R353 to \"" + portName +
                             "\": 297 messages, 47,218 bytes at full speed (15 ms after each message), about 0:04");
    EXPECT_TRUE (
        lines[lines.size() - 1].startsWith ("Brellomat: Update completed: 297 of 297 messages, 47,218 bytes in "))
        << lines[lines.size() - 1];

    // Between them, a line for each further tenth, in order.
    int tenths = 0;

    // Each line must reach a higher tenth than the one before: 10, 20, 35 pass, but 38 after 35
    // fails, as both give 3. The first must be at least 10, and 100 is left to the closing line.
    for (int i = 1; i < lines.size() - 1; ++i)
    {
        // A line without the prefix yields an empty string and so 0, which fails the check below.
        const auto percent = lines[i].fromFirstOccurrenceOf ("Brellomat:", false, false).trim().getIntValue();
        EXPECT_GT (percent / 10, tenths) << lines[i];
        EXPECT_LT (percent, 100) << lines[i];
        tenths = percent / 10;
    }
}

void expectRecordOfAStopAroundTheEnd (const juce::File& record, int status, bool completed, size_t messagesSent)
{
    const auto json = juce::JSON::parse (record);
    ASSERT_TRUE (json.isObject()) << record.loadFileAsString();
    EXPECT_EQ ((int) json["exitStatus"], status);
    const auto* pedals = json["pedals"].getArray();
    ASSERT_TRUE (pedals != nullptr && pedals->size() == 1) << record.loadFileAsString();
    const auto& pedal = (*pedals)[0];
    EXPECT_EQ ((int) pedal["messagesSent"], (int) messagesSent);

    const juce::String result = completed ? "completed" : "interrupted";
    EXPECT_EQ (json["result"].toString(), result);
    EXPECT_EQ (pedal["result"].toString(), result);
    // A missing property reads as an empty string, so a completed run may leave interruptedBy out.
    EXPECT_EQ (json["interruptedBy"].toString(), completed ? "" : "SIGTERM") << record.loadFileAsString();

    // Checked for an interrupted run only; a completed one may have the property or not.
    if (!completed)
    {
        EXPECT_TRUE (json["signalAfterCompletion"].isVoid()) << record.loadFileAsString();
    }
}
