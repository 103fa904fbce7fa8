#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// On Linux a window's repaint timer stops once nothing has been painted for longer than JUCE
// keeps the window's image, 3 s (cmake/JuceRepaintTimer.cmake). A window left alone longer than
// that must still be painted when it changes, and still call a vblank listener added then.

namespace
{
struct CountedPaints : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::white);
        ++paints;
    }

    int paints = 0;
};

/** How long the window is left alone: longer than JUCE keeps the image, with a second to spare. */
constexpr int idleMilliseconds = 4000;

/** Shows the window and waits for its first paint. */
bool showAndWaitForAPaint (CountedPaints& window)
{
    window.setBounds (100, 100, 200, 100);
    window.setOpaque (true);
    window.addToDesktop (0);
    window.setVisible (true);
    return pumpMessagesUntil ([&] { return window.paints > 0; });
}
} // namespace

TEST (WindowRepaintTimer, AWindowLeftAloneIsPaintedWhenItChanges)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    CountedPaints window;
    ASSERT_TRUE (showAndWaitForAPaint (window)) << "the window was never painted";

    pumpMessages (idleMilliseconds);
    const auto paintsBefore = window.paints;

    window.repaint();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return window.paints > paintsBefore; }))
        << "the window was not painted after it had been left alone";
}

TEST (WindowRepaintTimer, AVBlankListenerAddedToAWindowLeftAloneIsCalled)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    CountedPaints window;
    ASSERT_TRUE (showAndWaitForAPaint (window)) << "the window was never painted";

    pumpMessages (idleMilliseconds);

    int calls = 0;
    const juce::VBlankAttachment attachment (&window, [&] { ++calls; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return calls >= 2; })) << "the listener was called " << calls << " times";
}
