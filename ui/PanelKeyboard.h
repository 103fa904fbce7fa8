#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The update panel's keyboard, beside what JUCE's widgets do by themselves (Tab between
    them, Return on a button, the arrow keys and Return on the port selector):

    - the panel holds the focus itself, without a ring, when its window becomes active or
      when the widget that had it is disabled; Tab from there goes to the first widget and
      Shift+Tab to the last, and Tab and Shift+Tab go round the widgets in the given order;
    - Space presses a focused button, as Return does;
    - a widget that lost the focus by being disabled (the update button when pressed, the
      port selector while messages go out) gets it back, with its ring, once it is enabled
      again, unless the focus went elsewhere in between. JUCE moves a disabled widget's focus
      to its parent, the panel, and leaves it there.

    Message thread, but for the widgets' enablement changes, which the upload thread makes
    under the message-thread lock.
*/
class PanelKeyboard : private juce::KeyListener, private juce::ComponentListener, private juce::AsyncUpdater
{
public:
    /** The widgets are the panel's children (or hold its focusable children), in Tab order. */
    PanelKeyboard (juce::Component& panel, std::vector<juce::Component*> widgetsInTabOrder);
    ~PanelKeyboard() override;

    /** To be called from the panel's focusGained: hands the focus on to a widget that is
        waiting for it and enabled again. */
    void panelGainedFocus();

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void componentEnablementChanged (juce::Component& widget) override;
    void handleAsyncUpdate() override;

    juce::Component& panel;
    std::vector<juce::Component*> widgets;
    // The focused component of a widget that was disabled; read and written with the
    // message thread, or with its lock held.
    juce::Component::SafePointer<juce::Component> waiting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelKeyboard)
};
