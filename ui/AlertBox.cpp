#include "AlertBox.h"

void showAlertBox (const Alert& alert)
{
    juce::AlertWindow::showMessageBox (alert.icon, alert.title, alert.message, juce::String(), nullptr);
}
