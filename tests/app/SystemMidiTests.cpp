// The real binary on the system's own MIDI (no BRELLOMAT_VIRTUAL_MIDI): what it writes to
// standard error is its own, and nothing of libasound's, which would write its lines there
// itself, waiting for the reader. The machines that run these tests have no ALSA sequencer,
// so every look at the ports meets libasound's failure to open it.

#include "support/AppProcess.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
/** The lines of text that do not begin with the app's name. */
std::string linesNotTheAppsOwn (const std::string& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.removeEmptyStrings();
    std::string others;

    for (const auto& line : lines)
        if (!line.startsWith ("Brellomat: "))
            others += line.toStdString() + "\n";

    return others;
}
} // namespace

TEST (SystemMidi, EveryLineOnStandardErrorIsTheAppsOwn)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        int status;
    };

    const Case cases[] = {
        { "the port list", { "--list-ports" }, 0 },
        { "an update to a port by name", { "--autoupdate", "--output", "Plinx" }, 1 },
        { "an update to a port by id", { "--autoupdate", "--outputid", "1" }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AppProcess app (c.arguments, { { "DISPLAY", "" }, { "BRELLOMAT_VIRTUAL_MIDI", "" } });
        ASSERT_EQ (app.waitForExit (patience), std::optional<int> (c.status)) << app.standardError();
        EXPECT_EQ (linesNotTheAppsOwn (app.standardError()), "") << app.standardError();
    }
}
