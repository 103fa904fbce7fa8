#include "InputWake.h"

// Windows hands a window its input through the thread's message queue, which JUCE's loop
// waits on directly: nothing there can wait unseen.
struct InputWake::Watch
{
};

InputWake::InputWake() = default;
InputWake::~InputWake() = default;
