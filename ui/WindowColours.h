#pragma once

#include <juce_graphics/juce_graphics.h>

/** The light grey behind the main window, the help window and the help button. */
inline const juce::Colour windowBackground { 0xffeff2f3 };

/** Selected text: black on a light blue, about 14 : 1, and the blue apart from the white of
    the text's background. */
inline const juce::Colour selectionBackground { 0xffb3d7f2 };
inline const juce::Colour selectedText { 0xff000000 };

/** The ring around the widget that has the keyboard focus: a dark blue, about 6 : 1 against
    the window's background. */
inline const juce::Colour focusRing { 0xff1d5fa0 };
