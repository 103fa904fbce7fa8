#include "unattended/HeadlessUpdate.h"
#include "support/Patience.h"
#include "support/StreamPair.h"
#include "support/UploadRig.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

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

// A station's record down a pipe is one JSON document, written as the station ends, that the
// next tool of the pipeline reads as it would a file's: not a document more for each pedal.
TEST (HeadlessUpdate, AStationsRecordDownAPipeIsOneDocument)
{
    VirtualPorts ports { 3 };
    QuitWatch quit { true };
    StreamPair standardError (StreamPair::Kind::pipe);
    int record[2];
    ASSERT_EQ (pipe2 (record, O_CLOEXEC | O_NONBLOCK), 0);
    const auto recordPath = "/proc/self/fd/" + juce::String (record[1]);

    HeadlessUpdate update (readCommandLine ("--autoupdate --watch --output-all \"Virtual Out 2\" --output-all "
                                            "\"Virtual Out 3\" --report " + recordPath),
                           standardError.writingStream(), false);
    ASSERT_TRUE (update.start());

    // Both pedals' updates end while the station runs.
    const auto closed = [&] (int port) { return ports.service.getEvents().contains ("close out " + juce::String (port)); };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return closed (2) && closed (3); }));
    update.interrupt (SIGTERM);
    EXPECT_EQ (update.finish(), 0);
    close (record[1]);

    std::string text;
    char buffer[4096];

    for (ssize_t n; (n = read (record[0], buffer, sizeof (buffer))) > 0;)
        text.append (buffer, (size_t) n);

    close (record[0]);

    // One object: JUCE's reader stops after the first, so a second is looked for by its fields.
    const auto json = juce::JSON::parse (juce::String (text));
    ASSERT_TRUE (json.isObject()) << text;
    EXPECT_EQ (juce::String (text).indexOf ("\"form\""), juce::String (text).lastIndexOf ("\"form\"")) << text;
    EXPECT_TRUE (juce::String (text).endsWith ("}\n")) << text;
    EXPECT_EQ (json["pedals"].size(), 2);
    EXPECT_EQ ((int) json["exitStatus"], 0);
}
