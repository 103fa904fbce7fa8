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

/** Shows an alert, and returns once it has been dealt with. Message thread. It goes to the
    handler that is set, if any; else, with BRELLOMAT_ALERTS=stderr in the environment, it is
    printed as one line:
    alert <TAB> <icon> <TAB> <title> <TAB> <message, line feeds written as \n>
    and else it is shown in the alert box that is set (the window's, see ui/AlertBox.h),
    which returns when the user has dismissed it. With no alert box either, it is printed. */
void showAlert (const Alert& alert);

/** Replaces what showAlert does; an empty function restores it. The update without a
    window prints alerts as error lines; tests record them. */
void setAlertHandler (std::function<void (const Alert&)> handler);

/** How the window shows an alert when no handler is set and BRELLOMAT_ALERTS does not ask
    for the line: set by the application before its window opens. */
void setAlertBox (std::function<void (const Alert&)> box);

/** "NoIcon", "QuestionIcon", "WarningIcon" or "InfoIcon". */
juce::String alertIconName (juce::MessageBoxIconType icon);
