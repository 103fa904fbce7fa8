#include "unattended/HeadlessUpdate.h"
#include "support/Patience.h"
#include "support/StreamPair.h"
#include "support/UploadRig.h"

#include <gtest/gtest.h>

TEST (HeadlessUpdate, AStandardErrorNobodyReadsHoldsNothingUpAndTheEndSaysWhatWasLeftOut)
{
    VirtualPorts ports { 3 };
    QuitWatch quit { true };
    StreamPair standardError (StreamPair::Kind::pipe);
    const auto filler = standardError.fill();

    // Room for no line behind the opening one, which waits to go out: the progress lines (some
    // 70 bytes each) are left out.
    HeadlessUpdate update (readCommandLine ("--autoupdate --outputid 2"), standardError.writingStream(), false, 40);

    ASSERT_TRUE (update.start());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return quit.requests > 0; })) << "the update was held up";
    EXPECT_EQ (ports.service.sentTo (1).size(), 297u);

    // Now the reader comes: what waited, the closing line and the note follow the filler.
    ASSERT_EQ (standardError.readAtLeast (filler, patience).size(), filler);
    EXPECT_EQ (update.finish(), 0);

    const auto lines = juce::StringArray::fromLines (juce::String (standardError.readAvailable()).trimEnd());
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("Brellomat: sending Plinx version 1.1.01 - R353 to \"Virtual Out 2\""))
        << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("Brellomat: Update completed: 297 of 297 messages")) << lines[1];

    // One line at each further tenth was due; the timer may have seen two tenths at once.
    const auto dropped = lines[2].fromFirstOccurrenceOf ("Brellomat: ", false, false).getIntValue();
    EXPECT_GE (dropped, 1);
    EXPECT_LE (dropped, 9);
    EXPECT_TRUE (lines[2].endsWith (" of this report left out: standard error took no more at the time")) << lines[2];
}
