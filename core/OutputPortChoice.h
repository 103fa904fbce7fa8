#pragma once

#include "CommandLineOptions.h"
#include "UsbIdentity.h"

/** The output port that one naming of a pedal selects. */
struct OutputPortChoice
{
    int id = 0; // a device id (port k of the list has id k); one that names no port when the choice failed
    juce::String problem; // why no port was chosen, with the candidates; empty when one was
    bool portMissing = false; // the problem is that no port fits: one plugged in later may
};

/** By --output when it is given: the port whose name equals it, or else the only port whose
    name contains it, case ignored in both. Otherwise by --serial or --usb-port: the one port
    of that unit. Otherwise by --outputid. No port, more than one, or two ways at once choose
    nothing. The first naming alone is read: the window updates one pedal. Pure. */
OutputPortChoice chooseOutputPort (const CommandLineOptions& options, const PortList& ports);

/** A pedal chosen: its device id in the list the choice was made from, and its port as
    listed there, which is what an upload opens (never whatever has that id later). */
struct ChosenPedal
{
    int id = 0;
    ListedPort port;
};

/** The pedals of an unattended update: one port for each --output, --serial, --usb-port and
    --outputid, by the rules of chooseOutputPort, or every port whose name contains the text of
    an --output-all (case ignored); port 1 when none of them is given. */
struct OutputPortsChoice
{
    juce::Array<ChosenPedal> pedals; // each once, in the order the command line names them
    juce::StringArray problems; // why the update must not start, one for each naming that fails
    juce::StringArray namedTwice; // a port named more than once, said once: it is one pedal

    /** Every problem is a port that is not there: a wait for the ports may yet mend it (an
        ambiguous name, or a line that contradicts itself, it never will). */
    bool onlyPortsMissing = false;

    juce::Array<int> ids() const;
};

/** Several ways of naming pedals at once (--outputid with another, or --output-all with
    another) choose nothing. With a single naming the choice and its problem are
    chooseOutputPort's. The one choice of ports for an unattended update, in the window (which
    refuses a line that names several pedals before it asks), without one and for --wait.
    Pure. */
OutputPortsChoice chooseOutputPorts (const CommandLineOptions& options, const PortList& ports);

/** Whether the command line names more than one pedal, or names them by --output-all: an
    update the window does not make. */
bool namesSeveralPedals (const CommandLineOptions& options);

/** The pedals of the station (--watch) among these ports. */
struct WatchedPorts
{
    juce::Array<int> ids; // device ids, in the list's order
    juce::StringArray ambiguous; // an --output that fits several ports and equals none, with them: none is taken
};

/** Every port whose name contains the text of an --output-all, every port of the name of an
    --output (twins alike), or else the only one whose name contains it, and every port of a
    --serial's or --usb-port's unit; case ignored. Pure. */
WatchedPorts watchedPorts (const CommandLineOptions& options, const PortList& ports);

/** The ports as a line lists them for a choice: "1 "Virtual Out 1", 3 "Plinx" (serial 0002)". */
juce::String describePorts (const PortList& ports, const juce::Array<int>& ids);
