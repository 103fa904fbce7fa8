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

    for (int i = 1; i < lines.size() - 1; ++i)
    {
        const auto percent = lines[i].fromFirstOccurrenceOf ("Brellomat:", false, false).trim().getIntValue();
        EXPECT_GT (percent / 10, tenths) << lines[i];
        EXPECT_LT (percent, 100) << lines[i];
        tenths = percent / 10;
    }
}
