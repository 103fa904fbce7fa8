/*
 * Passes each alert to exactly one outlet, tried in order: handler, box, then a line on standard
 * error. The setters fill two file-wide functions that showAlert tests on every call.
 */
#include "Alerts.h"

#include <cstdio>

namespace
{
std::function<void (const Alert&)> alertHandler; // message thread only
std::function<void (const Alert&)> alertBox; // message thread only

bool alertsGoToStandardError()
{
    const auto* value = std::getenv ("BRELLOMAT_ALERTS");
    // The match is exact, so "STDERR" or an empty value leaves the box in use.
    return value != nullptr && juce::String (value) == "stderr";
}
} // namespace

juce::String alertIconName (juce::MessageBoxIconType icon)
{
    switch (icon)
    {
        case juce::MessageBoxIconType::QuestionIcon: return "QuestionIcon";
        case juce::MessageBoxIconType::WarningIcon: return "WarningIcon";
        case juce::MessageBoxIconType::InfoIcon: return "InfoIcon";
        case juce::MessageBoxIconType::NoIcon: break;
    }

    // Also reached by a value outside the enum, so the printed icon field is never empty.
    return "NoIcon";
}

void showAlert (const Alert& alert)
{
    if (alertHandler)
    {
        alertHandler (alert);
        return;
    }

    if (alertBox && !alertsGoToStandardError())
    {
        alertBox (alert);
        return;
    }

    // A two-line message stays one output line, its break printed as a backslash and an n.
    const auto line =
        "alert\t" + alertIconName (alert.icon) + "\t" + alert.title + "\t" + alert.message.replace ("\n", "\\n");
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
    std::fflush (stderr);
}

void setAlertHandler (std::function<void (const Alert&)> handler)
{
    alertHandler = std::move (handler);
}

void setAlertBox (std::function<void (const Alert&)> box)
{
    alertBox = std::move (box);
}
