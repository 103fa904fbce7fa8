#pragma once

#include <juce_core/juce_core.h>
#include <cstdio>

// What differs between the platforms the application is built for. CMake picks the source.

/** Why no window can be shown, or empty when one can. On Linux windows need an X display
    that DISPLAY names and that accepts a connection (JUCE would try ":0.0" without DISPLAY,
    and end in a crash without a server); on Windows there always is a display. */
juce::String whyNoDisplay();

/** Keeps JUCE off the display from now on. JUCE connects to the X server as soon as any
    widget exists, shown or not (to DISPLAY, or else ":0.0"), and Xlib ends the process when
    that connection breaks: an update without a window must not depend on a display. */
void stayOffTheDisplay();

/** Whether the stream is a terminal: someone reads it as it comes, and a line can be drawn
    again in place. */
bool isTerminal (std::FILE* stream);
