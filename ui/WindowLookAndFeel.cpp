#include "WindowLookAndFeel.h"
#include "WindowColours.h"

namespace
{
void drawFocusRing (juce::Graphics& g, juce::Component& component, float cornerSize)
{
    g.setColour (focusRing);
    g.drawRoundedRectangle (component.getLocalBounds().toFloat().reduced (1.0f), cornerSize, 2.0f);
}
} // namespace

WindowLookAndFeel::WindowLookAndFeel()
    : LookAndFeel_V4 (getLightColourScheme())
{
    setColour (juce::TextEditor::highlightColourId, selectionBackground);
    setColour (juce::TextEditor::highlightedTextColourId, selectedText);
}

void WindowLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                          shouldDrawButtonAsDown);

    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, button, 5.0f);
}

void WindowLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                      int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);

    // The box's own text label may hold the focus for it.
    if (box.hasKeyboardFocus (true))
        drawFocusRing (g, box, 3.0f);
}
