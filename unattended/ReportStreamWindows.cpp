#include "ReportStream.h"

// The stream is written as it is (Mode::plain): a write takes what it is given at once, so
// nothing ever waits here.

void ReportStream::chooseHowToWrite() {}

void ReportStream::closeOwnDescriptor() {}

void ReportStream::writeWaiting() {}

void ReportStream::waitForRoom (juce::uint32) {}
