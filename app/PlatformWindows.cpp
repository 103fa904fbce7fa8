#include "Platform.h"

#include <cstdio>
#include <io.h>

juce::String whyNoDisplay()
{
    return {};
}

void stayOffTheDisplay() {}

bool isTerminal (std::FILE* stream)
{
    return _isatty (_fileno (stream)) != 0;
}
