/*
 * Checks the record kept of an update run: the UTC texts of its times, its JSON, its one-word
 * overall result and the way it reaches the disk. The JSON and disk checks share one hand-filled
 * record, twoPedals(), with one pedal completed and one failed, so the expected texts and numbers
 * further down must follow any change made there. JSON is read back with JUCE's parser; for random
 * text a stricter scan of the raw characters runs first. The disk checks work in temporary
 * folders, where counting the entries shows whether anything was left behind.
 */
#include "core/UpdateRecord.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

TEST (UpdateRecord, TimesAreUtcInIso8601)
{
    // As `date -u -d @<seconds>` gives them.
    const std::pair<juce::int64, const char*> cases[] = {
        { 0, "1970-01-01T00:00:00.000Z" },
        { 951782400000, "2000-02-29T00:00:00.000Z" }, // a leap day of a year divisible by 400
        { 946684799999, "1999-12-31T23:59:59.999Z" },
        { 1330516800000, "2012-02-29T12:00:00.000Z" },
        { 1709210096789, "2024-02-29T12:34:56.789Z" },
        { 4102444799999, "2099-12-31T23:59:59.999Z" },
        { -1, "1969-12-31T23:59:59.999Z" },
    };

    // The -1 case needs rounding down rather than towards zero: one millisecond before the epoch
    // borrows from the second, the day and the year, and gives .999 of 1969 instead of a negative
    // fraction.
    for (const auto& [ms, text] : cases)
        EXPECT_EQ (UpdateRecord::utcText (ms), text) << ms;

    // The clock's own reading agrees with JUCE's on the date, wherever the machine is.
    const auto now = juce::Time::getCurrentTime();
    // formatted() writes local time, so the offset is taken off first and the local digits then
    // read as UTC. At two hours ahead, 7200 s become 7,200,000 ms, and 14:00 on the wall is
    // written as 12:00.
    const auto utc = juce::Time (now.toMilliseconds() - now.getUTCOffsetSeconds() * (juce::int64) 1000);
    EXPECT_TRUE (UpdateRecord::utcText (now.toMilliseconds())
                     .startsWith (utc.formatted ("%Y-%m-%dT%H:%M"))) << UpdateRecord::utcText (now.toMilliseconds());
}

namespace
{
UpdateRecord twoPedals()
{
    // The run lasts 5000 ms, from 12:34:56.789 to 12:35:01.789 UTC, and both pedals' times lie
    // within it.
    UpdateRecord record;
    record.form = "without a window";
    record.startedAt = 1709210096789;
    record.endedAt = 1709210101789;
    // Filled by position: a field added to or moved within the image's struct shifts the values
    // after it, and the JSON test below is what notices.
    record.image = { "Plinx", "1.1.01", 353, true, {}, {}, 47218, 297, {}, "0123abcd", true };

    UpdateRecord::Pedal done;
    done.id = 1;
    done.port = "Plinx MIDI 1";
    done.identifier = "24:0";
    done.startedAt = 1709210096800;
    done.endedAt = 1709210101400;
    done.messagesSent = done.messageCount = 297;
    done.bytesSent = done.byteCount = 47218;
    done.result = PedalResult::completed;

    // A copy, so the start time and the totals of 297 messages and 47218 bytes stay the same; what
    // is set below is what tells the failed pedal from the completed one.
    auto gone = done;
    gone.id = 3;
    gone.port = "Plinx MIDI 2";
    gone.identifier = "28:0";
    gone.endedAt = 1709210098000;
    gone.messagesSent = 80;
    // Fits the 80 messages above: a first one of 9 bytes and 79 of 160 make 9 + 12640 = 12649.
    gone.bytesSent = 12649;
    gone.result = PedalResult::failed;
    gone.reason = "the MIDI port went away after 80 of 297 messages";

    record.pedals = { done, gone };
    record.exitStatus = 1;
    return record;
}
} // namespace

TEST (UpdateRecord, JsonHoldsEveryField)
{
    const auto record = twoPedals();
    const auto json = juce::JSON::parse (record.toJson());
    // Stops here on text that does not parse: lookups in a void value give void again, so the
    // isVoid() checks below would pass without proving anything.
    ASSERT_TRUE (json.isObject()) << record.toJson();

    EXPECT_EQ (json["app"]["name"].toString(), "Brellomat");
    EXPECT_EQ (json["app"]["version"].toString(), BRELLOMAT_VERSION_FOR_TESTS);
    EXPECT_EQ (json["host"].toString(), juce::SystemStats::getComputerName());
    EXPECT_EQ (json["started"].toString(), "2024-02-29T12:34:56.789Z");
    EXPECT_EQ (json["ended"].toString(), "2024-02-29T12:35:01.789Z");
    EXPECT_EQ (json["form"].toString(), "without a window");

    const auto& image = json["image"];
    EXPECT_EQ (image["name"].toString(), "Plinx");
    EXPECT_EQ (image["version"].toString(), "1.1.01");
    EXPECT_EQ ((int) image["revision"], 353);
    EXPECT_EQ (image["source"].toString(), "built-in");
    // Void covers a property left out as well as one written as null, so this holds for either way
    // of saying that there is no file.
    EXPECT_TRUE (image["file"].isVoid());
    EXPECT_EQ ((juce::int64) image["bytes"], 47218);
    EXPECT_EQ ((juce::int64) image["messages"], 297);
    EXPECT_EQ (image["sha256"].toString(), "0123abcd");
    EXPECT_EQ (image["pace"].toString(), "full speed");

    const auto* pedals = json["pedals"].getArray();
    // getArray() gives a null pointer for anything but an array, so this has to stop the test
    // before the pointer is used.
    ASSERT_NE (pedals, nullptr);
    ASSERT_EQ (pedals->size(), 2);
    const auto& gone = (*pedals)[1];
    EXPECT_EQ ((int) gone["id"], 3);
    EXPECT_EQ (gone["port"].toString(), "Plinx MIDI 2");
    EXPECT_EQ (gone["identifier"].toString(), "28:0");
    EXPECT_EQ (gone["started"].toString(), "2024-02-29T12:34:56.800Z");
    EXPECT_EQ (gone["ended"].toString(), "2024-02-29T12:34:58.000Z");
    EXPECT_EQ ((juce::int64) gone["messagesSent"], 80);
    EXPECT_EQ ((juce::int64) gone["messages"], 297);
    EXPECT_EQ ((juce::int64) gone["bytesSent"], 12649);
    EXPECT_EQ ((juce::int64) gone["bytes"], 47218);
    EXPECT_EQ (gone["result"].toString(), "failed");
    EXPECT_EQ (gone["reason"].toString(), "the MIDI port went away after 80 of 297 messages");
    EXPECT_TRUE ((*pedals)[0]["reason"].isVoid());

    EXPECT_EQ (json["result"].toString(), "failed");
    EXPECT_TRUE (json["interruptedBy"].isVoid());
    EXPECT_EQ ((int) json["exitStatus"], 1);
}

TEST (UpdateRecord, OverallResult)
{
    struct Case
    {
        const char* what;
        std::vector<PedalResult> pedals;
        // An exit status of 128 plus the signal's number goes with a signal here: 130 for 2, 143
        // for 15. An interruptedBy of 0 means no signal, yet a closed window still counts as
        // interrupted through its pedal's result.
        int exitStatus, interruptedBy;
        const char* result;
    };

    using R = PedalResult;
    // An interruption outranks the rest, even with no pedals at all. Without one, an empty list or
    // pedals that all failed to start give "not-started", while a mix with a completed pedal gives
    // "failed". Completed pedals are not enough for "completed": with exit status 2 the result is
    // "failed".
    const Case cases[] = {
        { "all completed", { R::completed, R::completed }, 0, 0, "completed" },
        { "one failed", { R::completed, R::failed }, 1, 0, "failed" },
        { "one never started", { R::completed, R::notStarted }, 1, 0, "failed" },
        { "a signal", { R::completed, R::interrupted }, 130, 2, "interrupted" },
        { "a signal before the start", {}, 143, 15, "interrupted" },
        { "the window closed", { R::interrupted }, 1, 0, "interrupted" },
        { "no port opened", { R::notStarted, R::notStarted }, 1, 0, "not-started" },
        { "an unknown name", {}, 1, 0, "not-started" },
        { "the built-in image in place of the file", { R::completed }, 2, 0, "failed" },
    };

    for (const auto& c : cases)
    {
        UpdateRecord record;
        record.exitStatus = c.exitStatus;
        record.interruptedBy = c.interruptedBy;

        for (const auto result : c.pedals)
        {
            // The other fields of the pedal keep their defaults, so the result has to come from
            // the pedals' results, the exit status and the signal alone.
            record.pedals.emplace_back();
            record.pedals.back().result = result;
        }

        EXPECT_EQ (record.overallResult(), c.result) << c.what;
    }
}

TEST (UpdateRecord, IsWrittenWholeInPlaceOfTheOldOne)
{
    TempFolder folder;
    const auto file = folder.file ("record.json");
    // An older file has to be there first, or the test would not show that writing replaces its
    // text instead of adding to it.
    ASSERT_TRUE (file.replaceWithText ("the record of an earlier run"));

    const auto record = twoPedals();
    ASSERT_TRUE (record.writeTo (file).wasOk());

    // toJson() is called again after the write, so it must give the same text each time for an
    // unchanged record. The file differs from it in two ways: plain line feeds, and one more at
    // the end.
    EXPECT_EQ (file.loadFileAsString(), record.toJson().replace ("\r\n", "\n") + "\n"); // with line feeds
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "the temporary file is left beside it";
}

TEST (UpdateRecord, SaysWhyAPathCannotBeWritten)
{
    TempFolder folder;
    // Only a path: the folder is never created, which is what makes the third case fail.
    const auto missing = folder.file ("no such folder");

    struct Case
    {
        juce::File file;
        juce::String why; // "": it can be written
    };

    const Case cases[] = {
        { folder.file ("record.json"), "" },
        { folder.folder, "it is a folder" },
        { missing.getChildFile ("record.json"), "its folder " + missing.getFullPathName() + " does not exist" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (UpdateRecord::whyNotWritable (c.file), c.why) << c.file.getFullPathName();
        EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
            << "the look leaves nothing behind";

        // The writable path is not written to, because the cases share the folder and a record
        // left in it would upset the count of 0 in the next round.
        if (c.why.isNotEmpty())
        {
            const auto written = twoPedals().writeTo (c.file);
            EXPECT_TRUE (written.failed()) << c.file.getFullPathName();
        }
    }
}

namespace
{
/** Whether every string of this JSON text is one that a strict reader takes: no raw control
    character, and each backslash one of JSON's own escapes. */
testing::AssertionResult stringsAreStrictJson (const juce::String& json)
{
    bool inString = false;

    for (auto p = json.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // An escaped quote never gets here, since the backslash branch below consumes the
        // character after it. In \\" the two backslashes go as a pair and the quote then ends the
        // string.
        if (c == '"')
            inString = !inString;

        // Between the values, only JSON's blanks.
        if (c < 0x20 && (inString || juce::String ("\t\n\r").indexOfChar (c) < 0))
            return testing::AssertionFailure() << "raw control character " << (int) c;

        if (c == '\\')
        {
            const auto escaped = p.getAndAdvance();

            if (juce::String ("\"\\/bfnrtu").indexOfChar (escaped) < 0)
                return testing::AssertionFailure() << "escape \\" << juce::String::charToString (escaped);
        }
    }

    return testing::AssertionSuccess();
}
} // namespace

// Names, reasons and problems come from outside (a port's name, a path, an argument): whatever
// characters they hold, the record is JSON a strict reader takes, and reads back the same.
TEST (UpdateRecord, AnyTextMakesJsonThatReadsBackTheSame)
{
    // A fixed seed, so a failing text comes up again in the next run.
    juce::Random random (20270104);
    // Beyond the 16-bit characters the writer's surrogate pairs are JSON's, but JUCE's reader,
    // which reads the record back here, takes them as two characters.
    const juce::juce_wchar awkward[] = { 0x01, 0x07, 0x08, 0x0b, 0x1b, 0x7f, '"', '\\', '/', 'a', 0xe9, 0x20ac };

    for (int run = 0; run < 500; ++run)
    {
        juce::String text;

        // k runs from at most 11 down to 0, so a text has 1 to 12 characters. The range's end is
        // excluded, giving 1 to 0x7f; 0 is left out because it would end the string.
        for (int k = random.nextInt (12); k >= 0; --k)
            text += random.nextBool() ? awkward[random.nextInt ((int) std::size (awkward))]
                                      : (juce::juce_wchar) random.nextInt ({ 1, 0x80 });

        auto record = twoPedals();
        record.pedals[0].port = text;
        // Puts a backslash right before whatever the text begins with. If it were not doubled, a
        // text starting with n would come back with a line feed, and the closing \a is no JSON
        // escape at all.
        record.pedals[1].reason = "\\" + text + "\\a";
        record.problems = { text };

        const auto json = record.toJson();
        // The scan comes before the reading back, since a round trip through the writer's own
        // library shows only that the two agree with each other.
        ASSERT_TRUE (stringsAreStrictJson (json)) << json;
        const auto read = juce::JSON::parse (json);
        ASSERT_EQ (read["pedals"][0]["port"].toString(), text) << json;
        ASSERT_EQ (read["pedals"][1]["reason"].toString(), "\\" + text + "\\a") << json;
        ASSERT_EQ (read["problems"][0].toString(), text) << json;
    }
}
