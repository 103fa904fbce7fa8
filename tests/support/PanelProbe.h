/*
 * Builds a real main window from a command line and looks its widgets up afresh at each call, so a
 * test acts on what the panel holds at that moment. The lookups go through find, except for the
 * output selector, which sits one level deeper, inside the transport component. Picking a port
 * also runs the message loop, so these calls belong on the message thread.
 */
#pragma once

#include "MessageLoop.h"
#include "app/MainWindow.h"
#include "ui/ContentComp.h"

/** The main window as the application builds it, and the widgets of its panel found by
    their texts, as a user would find them. Needs a display. */
struct PanelProbe
{
    explicit PanelProbe (const juce::String& commandLine = {})
        : window (readCommandLine (commandLine))
    {
        panel = dynamic_cast<ContentComp*> (window.getContentComponent());
    }

    /* Looks at the panel's direct children only, in their order, and returns the first one of the
       type (or derived from it) that matches, or nullptr. */
    template <typename Type>
    Type* find (std::function<bool (Type&)> matches) const
    {
        for (auto* child : panel->getChildren())
            if (auto* c = dynamic_cast<Type*> (child); c != nullptr && matches (*c))
                return c;

        return nullptr;
    }

    juce::TextButton& button (const juce::String& text) const
    {
        return *find<juce::TextButton> ([&] (juce::TextButton& b) { return b.getButtonText() == text; });
    }

    juce::Label* label (const juce::String& text) const
    {
        return find<juce::Label> ([&] (juce::Label& l) { return l.getText() == text; });
    }

    MidiInterfaceClass& transport() const
    {
        return *find<MidiInterfaceClass> ([] (auto&) { return true; });
    }
    juce::ProgressBar& progressBar() const
    {
        return *find<juce::ProgressBar> ([] (auto&) { return true; });
    }

    /* Recognised by its attachment to the progress bar, so it is found whatever text it shows. */
    juce::Label& statusLabel() const
    {
        return *find<juce::Label> ([this] (juce::Label& l) { return l.getAttachedComponent() == &progressBar(); });
    }

    juce::ComboBox& outputSelector() const
    {
        for (auto* child : transport().getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                return *box;

        throw std::runtime_error ("no output selector");
    }

    /* The change is notified asynchronously, so the loop has to run before the selector's
       listeners have heard of it. */
    void pickPort (int id) const
    {
        outputSelector().setSelectedId (id, juce::sendNotificationAsync);
        pumpMessages();
    }

    /** Picks the port by its name, wherever the selector now lists it. */
    void pickPort (const juce::String& name) const
    {
        /* Item ids are the list index plus 1, as JUCE keeps id 0 for no selection: the third name
           is picked as id 3. */
        pickPort (transport().getOutputNames().indexOf (name) + 1);
    }

    juce::Colour updateColour() const { return button ("update").findColour (juce::TextButton::buttonColourId); }

    MainWindow window;
    ContentComp* panel = nullptr;
};
