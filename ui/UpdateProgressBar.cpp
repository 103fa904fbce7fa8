/*
 * Keeps a drawn copy of the panel's value: valueChanged() compares, copies and asks for a repaint,
 * and paint() reads only the copy, so a repaint for another reason never shows a value not yet
 * announced.
 */
#include "UpdateProgressBar.h"

UpdateProgressBar::UpdateProgressBar (double& valueToShow)
    : juce::ProgressBar (valueToShow), value (valueToShow), shown (valueToShow)
{
}

void UpdateProgressBar::valueChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (value == shown)
        return;

    shown = value;
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void UpdateProgressBar::paint (juce::Graphics& g)
{
    // The text as juce::ProgressBar writes it.
    getLookAndFeel().drawProgressBar (g, *this, getWidth(), getHeight(), shown,
                                      juce::String (juce::roundToInt (shown * 100.0)) + "%");
}

void UpdateProgressBar::visibilityChanged()
{
    // juce::ProgressBar starts its timer here.
}
