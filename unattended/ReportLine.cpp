/*
 * Builds prefixed lines and sends a single one to standard error through a stream that lives for
 * that call.
 */
#include "ReportLine.h"
#include "HeadlessUpdate.h"
#include "ReportStream.h"
#include "core/ShownText.h"

juce::String brellomatLine (const juce::String& text)
{
    return "Brellomat: " + shownText (text) + "\n";
}

void printErrorLine (const juce::String& text)
{
    ReportStream stream (stderr);
    stream.write (brellomatLine (text));
    // Whatever still waits after this goes with the local stream.
    stream.drain (HeadlessUpdate::closingWait);
}
