#include "AlertBox.h"

void showAlertBox (const Alert& alert)
{
    // A box without a title would open on a bare message: one without a title of its own
    // carries the application's name.
    const auto title = alert.title.isNotEmpty() ? alert.title : juce::String ("Brellomat");
    juce::AlertWindow::showMessageBox (alert.icon, title, alert.message, juce::String(), nullptr);
}
