/*
 * Turns the pedals' records into plain text: a line of counts, a heading row, then a row a pedal.
 * All cells are gathered before any is measured, so the widths are known by the time the lines are
 * put together.
 */
#include "PedalTable.h"
#include "ReportLine.h"
#include "UploadReport.h"

#include <algorithm>

juce::String pedalLabel (int id, const juce::String& portName, const UsbIdentity& usb)
{
    return juce::String (id) + " " + describePort ({ { portName, {} }, usb });
}

juce::String pedalTable (const std::vector<UpdateRecord::Pedal>& pedals)
{
    // "3 pedals: 2 completed, 1 failed"
    juce::StringArray counts;

    // This order is the order of the counts, whatever order the pedals come in. A result missing
    // here would go uncounted, though its row would still be printed.
    for (const auto result :
         { PedalResult::completed, PedalResult::failed, PedalResult::interrupted, PedalResult::notStarted })
    {
        const auto n = std::count_if (pedals.begin(), pedals.end(), [&] (const auto& p) { return p.result == result; });

        if (n > 0)
            counts.add (juce::String ((int) n) + " " + UpdateRecord::nameOf (result));
    }

    std::vector<juce::StringArray> rows { { "pedal", "result", "messages", "bytes", "time", "reason" } };

    for (const auto& pedal : pedals)
    {
        // Without this test an unset end would wrap in the unsigned cast: a start of 5000 and an
        // end of 0 would give 4294962296 ms. Such a row shows "-" instead.
        const auto ran = pedal.startedAt != 0 && pedal.endedAt >= pedal.startedAt;
        rows.push_back ({ pedalLabel (pedal.id, pedal.port, pedal.usb), UpdateRecord::nameOf (pedal.result),
                          juce::String (pedal.messagesSent) + "/" + juce::String (pedal.messageCount),
                          UploadReport::formatCount (pedal.bytesSent) + "/" + UploadReport::formatCount (pedal.byteCount),
                          ran ? UploadReport::formatSeconds ((juce::uint32) (pedal.endedAt - pedal.startedAt)) : "-",
                          pedal.reason });
    }

    // Every column as wide as its widest cell, two blanks apart; the reason, last, as it is.
    std::vector<int> widths (5, 0);

    // The heading row is measured too, so "messages" keeps its column 8 wide even over "5/5".
    for (const auto& row : rows)
        for (size_t c = 0; c < widths.size(); ++c)
            widths[c] = std::max (widths[c], row[(int) c].length());

    juce::String table;
    table << brellomatLine (juce::String ((int) pedals.size()) + " pedals: " + counts.joinIntoString (", "));

    for (const auto& row : rows)
    {
        juce::String line;

        for (size_t c = 0; c < widths.size(); ++c)
            line << row[(int) c].paddedRight (' ', widths[c]) << "  ";

        // An empty reason would otherwise leave the padding of the time column at the end of the
        // line.
        table << brellomatLine ((line + row[5]).trimEnd());
    }

    return table;
}
