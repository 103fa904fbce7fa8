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
    or both options at once choose nothing. The first --output or --outputid alone is read:
    the window updates one pedal. Pure. */
OutputPortChoice chooseOutputPort (const CommandLineOptions& options, const juce::StringArray& portNames);

/** The pedals of an unattended update: one port for each --output and each --outputid, by
    the rules of chooseOutputPort, or every port whose name contains the text of an
    --output-all (case ignored); port 1 when none of them is given. */
struct OutputPortsChoice
{
    juce::Array<int> ids; // device ids, each once, in the order the command line names them
    juce::StringArray problems; // why the update must not start, one for each naming that fails
    juce::StringArray namedTwice; // a port named more than once, said once: it is one pedal

    /** With one pedal named, or none: its device id as chooseOutputPort gives it, also one
        that names no port when that choice failed (the window selects it all the same, and
        its selector then shows no port); 0 when several are named. */
    int onePedalId = 0;
};

/** Several ways of naming pedals at once (--output with --outputid, or either with
    --output-all) choose nothing. With a single --output or --outputid the choice and its
    problem are chooseOutputPort's. The one choice of ports for an unattended update, in the
    window (which refuses a line that names several pedals before it asks) and without one.
    Pure. */
OutputPortsChoice chooseOutputPorts (const CommandLineOptions& options, const juce::StringArray& portNames);

/** Whether the command line names more than one pedal, or names them by --output-all: an
    update the window does not make. */
bool namesSeveralPedals (const CommandLineOptions& options);

/** The pedals of the station (--watch) among these ports: every port whose name contains the
    text of an --output-all or the name of an --output, case ignored; their device ids, in the
    list's order. Pure. */
juce::Array<int> watchedPorts (const CommandLineOptions& options, const juce::StringArray& portNames);
