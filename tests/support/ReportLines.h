#pragma once

#include <juce_core/juce_core.h>

/** The report of a completed update of the built-in image at full speed, in its form for a
    log: the opening line naming the port, a line at each further tenth, in order, and the
    closing line. */
void expectLogReportOfTheBuiltInImage (const juce::StringArray& lines, const juce::String& portName);

/** The record of a run of one pedal that a stop signal (SIGTERM) may have come to: it says
    the exit status, the messages the pedal got, and, as the status does, completed (no
    interruption) or interrupted by SIGTERM. */
void expectRecordOfAStopAroundTheEnd (const juce::File& record, int status, bool completed, size_t messagesSent);
