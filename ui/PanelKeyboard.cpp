#include "PanelKeyboard.h"

PanelKeyboard::PanelKeyboard (juce::Component& panelToServe, std::vector<juce::Component*> widgetsInTabOrder)
    : panel (panelToServe),
      widgets (std::move (widgetsInTabOrder))
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Tab goes round the panel's widgets only, in this order rather than JUCE's top to
    // bottom (which would put the help button first).
    panel.setWantsKeyboardFocus (true);
    panel.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    panel.addKeyListener (this);

    for (size_t i = 0; i < widgets.size(); ++i)
    {
        widgets[i]->setExplicitFocusOrder ((int) i + 1);
        widgets[i]->addComponentListener (this);

        if (dynamic_cast<juce::Button*> (widgets[i]) != nullptr)
            widgets[i]->addKeyListener (this);
    }
}

PanelKeyboard::~PanelKeyboard()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto* widget : widgets)
    {
        widget->removeComponentListener (this);
        widget->removeKeyListener (this);
    }

    panel.removeKeyListener (this);
}

bool PanelKeyboard::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // A button's own listener: Space clicks it, as JUCE has Return do.
    if (auto* button = dynamic_cast<juce::Button*> (originatingComponent))
    {
        if (key == juce::KeyPress (juce::KeyPress::spaceKey) && button->isEnabled())
        {
            button->triggerClick();
            return true;
        }

        return false;
    }

    // The panel's: JUCE moves the focus on Tab from one widget to the next, but from the
    // focus container itself it finds no next one.
    if (originatingComponent == &panel && panel.hasKeyboardFocus (false) && key.isKeyCode (juce::KeyPress::tabKey))
    {
        const auto order = panel.createKeyboardFocusTraverser()->getAllComponents (&panel);

        if (!order.empty())
            (key.getModifiers().isShiftDown() ? order.back() : order.front())->grabKeyboardFocus();

        return true;
    }

    return false;
}

void PanelKeyboard::componentEnablementChanged (juce::Component& widget)
{
    // Called before JUCE takes the focus away from a widget being disabled.
    if (!widget.isEnabled())
    {
        if (widget.hasKeyboardFocus (true))
            waiting = juce::Component::getCurrentlyFocusedComponent();
    }
    else if (waiting != nullptr && (&widget == waiting || widget.isParentOf (waiting)))
    {
        triggerAsyncUpdate(); // the upload thread may have enabled it
    }
}

void PanelKeyboard::handleAsyncUpdate()
{
    // Only while the panel holds the focus: a window that is not active keeps the widget
    // waiting until the panel gains the focus again.
    if (panel.hasKeyboardFocus (false))
        panelGainedFocus();
}

void PanelKeyboard::panelGainedFocus()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED // as the panel's focusGained

    if (auto* widget = waiting.getComponent(); widget != nullptr && widget->isEnabled() && widget->isShowing())
    {
        waiting = nullptr;
        widget->grabKeyboardFocus();
    }
}
