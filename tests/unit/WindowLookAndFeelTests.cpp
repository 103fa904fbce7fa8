#include "support/PanelProbe.h"
#include "support/VirtualPorts.h"
#include "ui/HelpWindow.h"
#include "ui/WindowColours.h"
#include "ui/WindowLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** The contrast ratio of two opaque colours as the WCAG define it, 1 to 21: 4.5 and more
    for text to be readable, 3 and more for a mark such as a focus ring. */
double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 channel)
        {
            const auto v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };

    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** The windows' look, as the application sets it, for as long as this lives. */
struct ScopedWindowLook
{
    ScopedWindowLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~ScopedWindowLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    WindowLookAndFeel look;
};
} // namespace

TEST (WindowLook, ContrastRatioReadsAsTheWcagDefineIt)
{
    EXPECT_NEAR (contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 1e-9);
    EXPECT_NEAR (contrastRatio (juce::Colours::white, juce::Colours::white), 1.0, 1e-9);
    EXPECT_NEAR (contrastRatio (juce::Colour (0xff777777), juce::Colours::white), 4.48, 0.01);
}

TEST (WindowLook, SelectedHelpTextIsReadable)
{
    const ScopedWindowLook windowLook;
    OrbelundHelpWindowClass window;
    auto* editor = dynamic_cast<juce::TextEditor*> (window.getContentComponent()->getChildComponent (0));
    ASSERT_NE (editor, nullptr);

    // The highlight is laid over the editor's background, the selected text drawn on both.
    const auto background = editor->findColour (juce::TextEditor::backgroundColourId);
    const auto highlight = background.overlaidWith (editor->findColour (juce::TextEditor::highlightColourId));
    const auto text = editor->findColour (juce::TextEditor::highlightedTextColourId);

    EXPECT_GE (contrastRatio (text, highlight), 4.5);
    EXPECT_NE (highlight, background); // a selection still shows where it is
}

TEST (WindowLook, KeyboardFocusIsRingedOnTheHelpButtonAndThePortSelector)
{
    const ScopedWindowLook windowLook;
    VirtualPorts ports (2);
    PanelProbe probe;
    EXPECT_GE (contrastRatio (focusRing, windowBackground), 3.0);

    juce::Component* const widgets[] = { &probe.button ("Help"), &probe.outputSelector() };

    for (auto* widget : widgets)
    {
        SCOPED_TRACE (widget->getName());

        // On the left edge, half way down: where the ring runs.
        const auto edge = [widget]
        { return widget->createComponentSnapshot (widget->getLocalBounds()).getPixelAt (1, widget->getHeight() / 2); };

        EXPECT_NE (edge(), focusRing);

        // The X server gives its input focus to one window at a time, and tests running
        // alongside may take it between the grab and the drawing: asked again until it holds.
        EXPECT_TRUE (pumpMessagesUntil (
            [&]
            {
                widget->grabKeyboardFocus();
                return widget->hasKeyboardFocus (true) && edge() == focusRing;
            }));
    }
}
