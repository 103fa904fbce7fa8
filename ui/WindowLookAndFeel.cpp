/*
 * Adds to the light scheme: buttons and combo boxes are painted by LookAndFeel_V4 first and ringed
 * over that when focused, while an alert box is painted wholly here, outline, background, icon,
 * then text. The constructor sets the selection colours. No state is kept between calls.
 */
#include "WindowLookAndFeel.h"
#include "WindowColours.h"

namespace
{
void drawFocusRing (juce::Graphics& g, juce::Component& component, float cornerSize)
{
    g.setColour (focusRing);
    // The 2-pixel stroke is centred on its path, so the path lies 1 pixel in: on a button 100 wide
    // it covers 0 to 2 and 98 to 100, and nothing is clipped.
    g.drawRoundedRectangle (component.getLocalBounds().toFloat().reduced (1.0f), cornerSize, 2.0f);
}
// juce::AlertWindow lays its text out beside the 80 pixels it keeps at the left for an icon,
// and the scheme draws the text from 30 pixels down; the icon fits inside that room, level
// with the title.
constexpr int alertIconRoom = 80;
constexpr int alertTextTop = 30;
// From 16 to 64 across, which leaves 16 pixels of the room free on each side.
const juce::Rectangle<float> alertIconArea { 16.0f, 26.0f, 48.0f, 48.0f };

/** The scheme's icons, a warning triangle or a round "i" or "?", with the sign cut out. */
void drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
{
    juce::Path icon;
    juce::String sign;

    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        sign = "!";
        icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                          area.getBottom());
        // Rounded before the sign is added, so the sign keeps its own corners.
        icon = icon.createPathWithRoundedCorners (3.0f);
        g.setColour (juce::Colour (0x66ff2a00));
    }
    else
    {
        // Any type but the warning and info ones gets "?"; NoIcon never reaches here, as
        // drawAlertBox() skips it.
        sign = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        icon.addEllipse (area);
        g.setColour (juce::Colour (0xff00b0b9).withAlpha (0.4f));
    }

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText ({ area.getHeight() * 0.9f, juce::Font::bold }, sign, area.getX(), area.getY(),
                          area.getWidth(), area.getHeight(), juce::Justification::centred, false);
    glyphs.createPath (icon);
    // With the even-odd rule the sign, lying inside the shape, counts as outside and stays
    // unfilled: the box's background shows through it.
    icon.setUsingNonZeroWinding (false);
    g.fillPath (icon);
}
} // namespace

WindowLookAndFeel::WindowLookAndFeel()
    : LookAndFeel_V4 (getLightColourScheme())
{
    // Defaults for editors using this look; a colour set on an editor itself still wins.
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

// The text area passed in is ignored: the text's place comes from the window's bounds and the
// icon's room.
void WindowLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    // Half of the 2-pixel outline falls inside the window; filling from 1 pixel in leaves that
    // half visible.
    const auto bounds = alert.getLocalBounds().reduced (1);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // The text starts at 1 without an icon, at 81 with one.
    int textLeft = bounds.getX();

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        drawAlertIcon (g, alert.getAlertType(), alertIconArea);
        textLeft += alertIconRoom;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textLeft, alertTextTop, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}
