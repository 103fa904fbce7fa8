#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE's widgets in their light scheme: dark text on the windows' light background. On
    top of it, selected text stays readable (dark on light blue, where the scheme gives white
    on a light grey-blue), and the button or port selector that has the keyboard focus is
    ringed (the scheme only saturates a focused button's colour, which a grey button does not
    show), and an alert box's icon stands whole beside its text (the scheme draws it larger
    than the room the box keeps for it, cut by the box's top left corner and over the text).
    Message thread only, as JUCE's drawing is.
*/
class WindowLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WindowLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowLookAndFeel)
};
