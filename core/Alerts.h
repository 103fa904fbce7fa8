#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/** One alert as the user would see it. */
struct Alert
{
    juce::MessageBoxIconType icon;
    juce::String title;
    juce::String message;
};

/** Shows a modal alert box with JUCE's default single button, and returns when the user
    has dismissed it. Message thread. With BRELLOMAT_ALERTS=stderr in the environment it
    prints one line instead and returns at once:
    alert <TAB> <icon> <TAB> <title> <TAB> <message, line feeds written as \n>
*/
void showAlert (const Alert& alert);

/** Replaces what showAlert does; an empty function restores it. The update without a
    window prints alerts as error lines; tests record them. */
void setAlertHandler (std::function<void (const Alert&)> handler);

/** "NoIcon", "QuestionIcon", "WarningIcon" or "InfoIcon". */
juce::String alertIconName (juce::MessageBoxIconType icon);
