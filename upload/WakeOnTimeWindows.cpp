#include "WakeOnTime.h"

void wakeOnTime()
{
    // JUCE asks for a 1 ms system timer as it starts (timeBeginPeriod), which every wait of
    // the process keeps to already.
}
