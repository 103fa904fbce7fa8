#include "unattended/ReportStream.h"
#include "support/Patience.h"
#include "support/StreamPair.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
const char* nameOf (StreamPair::Kind kind)
{
    return kind == StreamPair::Kind::pipe ? "pipe" : "socket";
}

juce::String numbered (int k)
{
    return "line " + juce::String (k).paddedLeft ('0', 2) + "\n"; // 8 bytes
}
} // namespace

TEST (ReportStream, AFullStreamNeverHoldsTheWriterUpAndLinesThatWaitComeWholeInOrder)
{
    for (const auto kind : { StreamPair::Kind::pipe, StreamPair::Kind::socket })
    {
        SCOPED_TRACE (nameOf (kind));
        StreamPair pair (kind);
        const auto filler = pair.fill();
        ASSERT_GT (filler, 0u);

        ReportStream report (pair.writingStream(), 100); // room for 12 lines of 8 bytes behind the first

        // A write that waited for the reader would never return here: nobody reads yet.
        for (int k = 1; k <= 30; ++k)
            report.write (numbered (k));

        EXPECT_EQ (report.textsDropped(), 17);
        EXPECT_FALSE (report.drain (0));

        // The reader takes the filler; what waited follows, whole and in order.
        EXPECT_EQ (pair.readAtLeast (filler, patience).size(), filler);
        EXPECT_TRUE (report.drain (30000));
        report.write (numbered (31));

        std::string expected;

        for (int k = 1; k <= 13; ++k)
            expected += numbered (k).toStdString();

        expected += numbered (31).toStdString();
        EXPECT_EQ (pair.readAtLeast (expected.size(), patience), expected);
        EXPECT_EQ (report.textsDropped(), 17);
    }
}

TEST (ReportStream, ATextLargerThanTheStreamTakesAtOnceGoesOutInPiecesInOrder)
{
    // Also one larger than all the room there is for texts that wait (16 KiB): a reader that
    // keeps up gets it whole.
    for (const int lines : { 1000, 10000 })
    {
        SCOPED_TRACE (lines);
        StreamPair pair (StreamPair::Kind::pipe, 4096);
        ReportStream report (pair.writingStream());

        juce::String large;

        for (int k = 0; k < lines; ++k)
            large << juce::String (k).paddedLeft ('0', 9) << "\n"; // 10 bytes each

        const auto expected = large.toStdString() + "tail\n";
        std::string received;
        std::thread reader ([&] { received = pair.readAtLeast (expected.size(), patience); });

        report.write (large);
        report.write ("tail\n");
        EXPECT_TRUE (report.drain (30000));
        reader.join();

        EXPECT_EQ (received, expected);
        EXPECT_EQ (report.textsDropped(), 0);
    }
}

TEST (ReportStream, AReaderThatHasGoneCostsTheLinesNotTheProcess)
{
    for (const auto kind : { StreamPair::Kind::pipe, StreamPair::Kind::socket })
    {
        SCOPED_TRACE (nameOf (kind));
        StreamPair pair (kind);
        pair.closeReading();

        ReportStream report (pair.writingStream());

        // Without SIGPIPE ignored, the first write would end this process.
        for (int k = 1; k <= 3; ++k)
            report.write (numbered (k));

        EXPECT_EQ (report.textsDropped(), 3);
        EXPECT_TRUE (report.drain (0));
    }
}

// The closing wait's limit, read on a millisecond counter that wraps after 49 days: what is
// left is the same whether or not the counter wrapped since the wait began.
TEST (ReportStream, TheClosingWaitEndsNeitherEarlyNorLateAcrossTheCountersWrap)
{
    struct Case
    {
        juce::uint32 startedAt, now, limit, left;
    };

    const Case cases[] = {
        { 1000, 1000, 500, 500 },
        { 1000, 1499, 500, 1 },
        { 1000, 1500, 500, 0 },
        { 1000, 9000, 500, 0 },
        { 0xFFFFFF00u, 0xFFFFFF10u, 500, 484 }, // the end lies past the wrap, now before it
        { 0xFFFFFF00u, 0x00000010u, 500, 228 }, // both past it
        { 0xFFFFFF00u, 0x000000F4u, 500, 0 },
        { 0xFFFFFF00u, 0xFFFFFF00u, 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReportStream::millisecondsLeft (c.startedAt, c.now, c.limit), c.left)
            << c.startedAt << " " << c.now << " " << c.limit;
}
