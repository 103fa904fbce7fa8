#include "support/PanelProbe.h"
#include "support/VirtualPorts.h"
#include "ui/AlertBox.h"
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

namespace
{
/** What showAlertBox put on the display, read while its box was up. */
struct ShownAlertBox
{
    juce::String title;
    juce::Image drawn;
    int buttonTop = 0;
};

/** Shows the alert in the window's box, reads the box from a timer of the box's own modal
    loop, and dismisses it. */
ShownAlertBox showAndReadAlertBox (const Alert& alert)
{
    ShownAlertBox shown;

    juce::Timer::callAfterDelay (100,
                                 [&shown]
                                 {
                                     for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                                     {
                                         auto* box = dynamic_cast<juce::AlertWindow*> (
                                             juce::Desktop::getInstance().getComponent (i));

                                         if (box == nullptr)
                                             continue;

                                         shown.title = box->getName();
                                         shown.drawn = box->createComponentSnapshot (box->getLocalBounds());
                                         shown.buttonTop = box->getHeight();

                                         for (auto* child : box->getChildren())
                                             if (dynamic_cast<juce::Button*> (child) != nullptr)
                                                 shown.buttonTop = std::min (shown.buttonTop, child->getY());

                                         box->exitModalState (0);
                                     }
                                 });

    showAlertBox (alert);
    return shown;
}

/** Where the icon's tint and the text's dark pixels are, above the box's button. */
struct AlertBoxMarks
{
    juce::Rectangle<int> icon, text;
};

AlertBoxMarks marksOf (const ShownAlertBox& shown)
{
    AlertBoxMarks marks;

    // Inside the box's outline.
    for (int y = 2; y < shown.buttonTop; ++y)
        for (int x = 2; x < shown.drawn.getWidth() - 2; ++x)
        {
            const auto pixel = shown.drawn.getPixelAt (x, y);
            const juce::Rectangle<int> dot (x, y, 1, 1);

            if (pixel.getSaturation() > 0.2f && pixel.getBrightness() > 0.5f)
                marks.icon = marks.icon.isEmpty() ? dot : marks.icon.getUnion (dot);
            else if (pixel.getBrightness() < 0.5f)
                marks.text = marks.text.isEmpty() ? dot : marks.text.getUnion (dot);
        }

    return marks;
}
} // namespace

TEST (WindowLook, AlertBoxShowsItsIconWholeBesideItsTitledText)
{
    const ScopedWindowLook windowLook;

    const struct
    {
        Alert alert;
        juce::String title;
    } cases[] = {
        { { juce::MessageBoxIconType::WarningIcon, {}, "--outputid \"0x2\" is not a port id: give the port's id as a plain decimal number" },
          "Brellomat" },
        { { juce::MessageBoxIconType::InfoIcon, "File /tmp/x.syx not found", "A firmware file was specified, but it could not be found." },
          "File /tmp/x.syx not found" },
        { { juce::MessageBoxIconType::NoIcon, {}, "Please select an output device:" }, "Brellomat" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (alertIconName (c.alert.icon) + ": " + c.alert.message);
        const auto shown = showAndReadAlertBox (c.alert);
        ASSERT_TRUE (shown.drawn.isValid()) << "no alert box came up";
        EXPECT_EQ (shown.title, c.title);

        const auto marks = marksOf (shown);
        ASSERT_FALSE (marks.text.isEmpty()) << "no text drawn";

        if (c.alert.icon == juce::MessageBoxIconType::NoIcon)
        {
            EXPECT_TRUE (marks.icon.isEmpty()) << marks.icon.toString();
            continue;
        }

        // Whole: clear of the box's edges; beside the text: all of it left of the first letter.
        ASSERT_FALSE (marks.icon.isEmpty()) << "no icon drawn";
        EXPECT_GE (marks.icon.getX(), 4) << marks.icon.toString();
        EXPECT_GE (marks.icon.getY(), 4) << marks.icon.toString();
        EXPECT_LT (marks.icon.getRight(), marks.text.getX()) << marks.icon.toString() << " " << marks.text.toString();
        EXPECT_LT (marks.icon.getBottom(), shown.buttonTop);
    }
}
