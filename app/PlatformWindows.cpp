#include "Platform.h"

#include <cstdio>
#include <io.h>

juce::String whyNoDisplay()
{
    return {};
}

void stayOffTheDisplay() {}

bool standardErrorIsTerminal()
{
    return _isatty (_fileno (stderr)) != 0;
}
