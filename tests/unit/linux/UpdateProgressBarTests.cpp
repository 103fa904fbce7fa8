#include "support/MessageLoop.h"
#include "ui/UpdateProgressBar.h"

#include <gtest/gtest.h>

namespace
{
struct CountedPaints : UpdateProgressBar
{
    using UpdateProgressBar::UpdateProgressBar;

    void paint (juce::Graphics& g) override
    {
        UpdateProgressBar::paint (g);
        ++paints;
    }

    int paints = 0;
};
} // namespace

// Nothing looks at the value by itself: a change the bar is told of is painted on the screen.
// Linux only: under the Windows tests' Wine a repaint did not reach the screen in four minutes
// (JUCE's Windows windows paint what waits at DXGI's vblank, with Wine's renderer without 3D).
TEST (UpdateProgressBar, AChangeItIsToldOfIsPainted)
{
    double value = 0.0;
    CountedPaints bar (value);
    bar.setBounds (100, 100, 300, 30);
    bar.addToDesktop (0);
    bar.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bar.paints > 0; })) << "the bar was never painted";
    pumpMessages (500); // what showing the window brought from the server

    const auto paintsBefore = bar.paints;
    value = 0.5;
    bar.valueChanged();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bar.paints > paintsBefore; }));

    const auto drawn = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (drawn.getPixelAt (60, 15), bar.findColour (juce::ProgressBar::foregroundColourId));
    EXPECT_EQ (drawn.getPixelAt (240, 15), bar.findColour (juce::ProgressBar::backgroundColourId));
}
