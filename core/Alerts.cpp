#include "Alerts.h"

#include <cstdio>

namespace
{
std::function<void (const Alert&)> alertHandler; // message thread only

bool alertsGoToStandardError()
{
    const auto* value = std::getenv ("BRELLOMAT_ALERTS");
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

    return "NoIcon";
}

void showAlert (const Alert& alert)
{
    if (alertHandler)
    {
        alertHandler (alert);
        return;
    }

    if (alertsGoToStandardError())
    {
        const auto line =
            "alert\t" + alertIconName (alert.icon) + "\t" + alert.title + "\t" + alert.message.replace ("\n", "\\n");
        std::fprintf (stderr, "%s\n", line.toRawUTF8());
        std::fflush (stderr);
        return;
    }

    juce::AlertWindow::showMessageBox (alert.icon, alert.title, alert.message, juce::String(), nullptr);
}

void setAlertHandler (std::function<void (const Alert&)> handler)
{
    alertHandler = std::move (handler);
}
