#pragma once

#include <juce_graphics/juce_graphics.h>

/** The light grey behind the main window, the help window and the help button. */
inline const juce::Colour windowBackground { 0xffeff2f3 };
