#include "HelpWindow.h"
#include "WindowColours.h"

// Plain ASCII; the spaces at the ends of the lines are part of the text as shown.
const juce::String Orbelundinstructions (
    "Firmware Update Procedure. \n"
    "The procedure requires a PC or Mac with a standard USB Interface and the specified DC power supply. \n"
    "\n"
    "Do following steps before you start the firmware update application on your PC or Mac: \n"
    " 1. Unplug all cables from the pedal. \n"
    " 2. Connect the pedal to a PC or Mac with the USB cable. \n"
    " 3. Press and hold the footswitch on the pedal. \n"
    " 4. Insert the DC power supply plug. \n"
    " 5. Check that the LED on the pedal turns on with green light. \n"
    " 6. Release the footswitch. \n"
    "\n"
    "Now your PC or Mac will recognize the pedal which is ready to receive a new firmware: \n"
    " 7. Launch the firmware update application. \n"
    " 8. (STEP1) Select the pedal in the combo box (see note). \n"
    " 9. (STEP2) Press the update button when it turns green. \n"
    "10. Wait for the progress bar to reach 100% and for the pedal to automatically restart. \n"
    "\n"
    "Note: You should select \"USB Audio Device\", if you use Windows XP.\n"
    "\n"
    "\n"
    "Trouble Shooting:\n"
    " - Please quit any MIDI related application on your PC or Mac.\n");

//==============================================================================
HelpWindowbaseClass::HelpWindowbaseClass()
    : juce::DocumentWindow ("Help", windowBackground,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton |
                                juce::DocumentWindow::closeButton,
                            true)
{
}

HelpWindowbaseClass::~HelpWindowbaseClass() = default;

void HelpWindowbaseClass::closeButtonPressed()
{
    // Only hidden: the owner shows this same window again from its help button.
    setVisible (false);
}

bool HelpWindowbaseClass::keyPressed (const juce::KeyPress& key)
{
    // Reached from the read-only text too, which passes on every key but copy and select-all.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        closeButtonPressed();
        return true;
    }

    return DocumentWindow::keyPressed (key);
}

//==============================================================================
OrbelundHelpWindowClass::OrbelundHelpWindowClass()
{
    auto content = std::make_unique<OrbelundHelpWindowContentComp>();
    setResizable (true, false);
    setContentOwned (content.release(), false);
    setName ("Firmware Update Help");
}

OrbelundHelpWindowClass::~OrbelundHelpWindowClass() = default;

//==============================================================================
OrbelundHelpWindowContentComp::OrbelundHelpWindowContentComp()
    : textEditor (std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0))
{
    addAndMakeVisible (textEditor.get());
    textEditor->setMultiLine (true, true);
    textEditor->setReadOnly (true);
    textEditor->setText (Orbelundinstructions, true);
}

OrbelundHelpWindowContentComp::~OrbelundHelpWindowContentComp() = default;

void OrbelundHelpWindowContentComp::resized()
{
    // The editor wraps its text at the width that its scroll bar leaves and only then asks
    // whether the bar is needed, so a bar that only its own narrower wrapping needs stays up
    // (as after the layout at no size that the window is built with). Laid out first without
    // the bar, the text shows one only when it is taller than the editor at its full width;
    // a last pass wraps it at the width that the bar then leaves.
    textEditor->setScrollbarsShown (false);
    textEditor->setBounds (0, 0, getWidth(), getHeight());
    textEditor->setScrollbarsShown (true);
    textEditor->resized();
}
