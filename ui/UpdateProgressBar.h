#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The update panel's progress bar: juce::ProgressBar as the look draws it, with its
    percentage, at the value the panel gives it, repainted once for each change of that value
    and never on a timer. juce::ProgressBar itself looks at its value every 30 ms while it is
    visible, eases towards it, and at 1.0 repaints at every look. Values from 0 to 1 only: a
    value outside, which JUCE's looks draw as a moving stripe, would need the timer.

    Message thread.
*/
class UpdateProgressBar : public juce::ProgressBar
{
public:
    /** valueToShow: the panel's, which outlives the bar; accessibility reads it at any time. */
    explicit UpdateProgressBar (double& valueToShow);

    /** The value may have changed: the bar is drawn at it, when it differs from the one drawn. */
    void valueChanged();

protected:
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    double& value;
    double shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateProgressBar)
};
