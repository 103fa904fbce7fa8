#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The steps for putting the pedal into update mode and running the update, one line per
    step, each line ending in a line feed. Built during static initialisation. */
extern const juce::String Orbelundinstructions;

/** A top-level window that starts hidden and whose close button only hides it, so its
    owner can show the same window again. Message thread only. */
class HelpWindowbaseClass : public juce::DocumentWindow
{
public:
    HelpWindowbaseClass();
    ~HelpWindowbaseClass() override;

    void closeButtonPressed() override;

    /** Escape hides the window as its close button does. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWindowbaseClass)
};

/** The help window, titled "Firmware Update Help", showing the update instructions.
    Resizable by its border; owns its content. */
class OrbelundHelpWindowClass : public HelpWindowbaseClass
{
public:
    OrbelundHelpWindowClass();
    ~OrbelundHelpWindowClass() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbelundHelpWindowClass)
};

/** The help window's content: a read-only, word-wrapped text editor holding the
    instructions and filling the whole component. */
class OrbelundHelpWindowContentComp : public juce::Component
{
public:
    OrbelundHelpWindowContentComp();
    ~OrbelundHelpWindowContentComp() override;

    void resized() override;

private:
    juce::TooltipWindow tooltipWindow;
    // Declared after the tooltip window, so the editor (the only child) goes first.
    std::unique_ptr<juce::TextEditor> textEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbelundHelpWindowContentComp)
};
