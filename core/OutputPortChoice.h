#pragma once

#include "CommandLineOptions.h"

/** The output port that an unattended update selects. */
struct OutputPortChoice
{
    int id = 0; // a device id (port k of the list has id k); one that names no port when the choice failed
    juce::String problem; // why no port was chosen, with the candidates; empty when one was
};

/** By --output when it is given: the port whose name equals it, or else the only port whose
    name contains it, case ignored in both. Otherwise by --outputid. No port, more than one,
    or both options at once choose nothing. Pure. */
OutputPortChoice chooseOutputPort (const CommandLineOptions& options, const juce::StringArray& portNames);
