#include "app/HeadlessUpdate.h"
#include "firmware/OrbelundFirmwareClass.h"
#include "support/ReportLines.h"
#include "support/UploadRig.h"

#include <gtest/gtest.h>

namespace
{
/** A report file that the test reads back. */
struct ReportFile
{
    ~ReportFile() { std::fclose (file); }

    juce::StringArray lines() const
    {
        std::fflush (file);
        std::rewind (file);
        std::string text;
        char buffer[4096];

        while (const auto n = std::fread (buffer, 1, sizeof (buffer), file))
            text.append (buffer, n);

        return juce::StringArray::fromLines (juce::String (text).trimEnd());
    }

    std::FILE* file = std::tmpfile();
};

/** An update without a window through three virtual ports, run to its end as the
    application runs it: until it asks to quit. */
struct HeadlessRig
{
    explicit HeadlessRig (const juce::String& commandLine)
        : update (readCommandLine (commandLine), report.file, false)
    {
    }

    int runToTheEnd()
    {
        if (!update.start())
            return update.finish();

        EXPECT_TRUE (pumpMessagesUntil ([this] { return quit.requests > 0; }, 60000));
        return update.finish();
    }

    VirtualPorts ports { 3 };
    QuitWatch quit { true };
    ReportFile report;
    HeadlessUpdate update;
};
} // namespace

TEST (HeadlessUpdate, SendsTheBuiltInImageAndReportsEachTenth)
{
    HeadlessRig rig ("--autoupdate --output \"Virtual Out 2\"");

    ASSERT_EQ (rig.runToTheEnd(), 0);

    OrbelundFirmwareClass image;
    EXPECT_EQ (joined (rig.ports.service.sentTo (1)),
               Bytes (image.getCodePtr(), image.getCodePtr() + image.getSize()));
    EXPECT_TRUE (rig.ports.service.sentTo (0).empty());
    EXPECT_TRUE (rig.ports.service.sentTo (2).empty());

    expectLogReportOfTheBuiltInImage (rig.report.lines(), "Virtual Out 2");
}

TEST (HeadlessUpdate, SaysWhenNoMessageHasGoneOutForLongAndWhenItMovesAgain)
{
    HeadlessRig rig ("--autoupdate --outputid 1");

    // The port takes 2.5 s over message 5, as a busy driver might.
    rig.ports.service.onSend = [sends = 0]() mutable
    {
        if (++sends == 5)
            juce::Thread::sleep (2500);
    };

    ASSERT_EQ (rig.runToTheEnd(), 0);

    const auto lines = rig.report.lines();
    const auto stalled = lines.indexOf ("Brellomat: STALLED: no message for 0:02 after message 4 of 297");
    ASSERT_GE (stalled, 0) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[stalled + 1], "Brellomat: moving again");
    EXPECT_EQ (rig.ports.service.sentTo (0).size(), 297u);
}
