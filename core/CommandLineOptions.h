#pragma once

#include <juce_core/juce_core.h>

/** What the command line asks for. The reading keeps the updater's long-standing rules:
    options are found anywhere in the line with case ignored, and everything after
    "--file" is the file name, so "--file <path>" goes last. */
struct CommandLineOptions
{
    bool fileOption = false; // "--file" as a whole word
    juce::String fileName; // all that follows the first "--file", trimmed, without quotes around it
    bool autoupdate = false; // "--autoupdate" as a whole word
    int inputId = 0; // read under --autoupdate, never used
    int outputId = 1; // the output port's device id under --autoupdate, at least 1

    // Under --autoupdate, the port chosen by name: "--output <name>" as a whole word before
    // any --file, its name a single word or in double quotes. Names stay when ids change
    // with the order devices are plugged in.
    bool outputOption = false;
    juce::String outputName;
    bool outputIdGiven = false; // "--outputid " occurs, so both ways name a port

    bool noWindow = false; // "--no-window" as a whole word: the unattended update without a window
};

/** Reads the options from the command line as JUCE hands it to the application. Pure. */
CommandLineOptions readCommandLine (const juce::String& commandLine);

/** Reads an integer as the options do: blanks, an optional sign, the digits up to the
    first other character; no digits give 0; values beyond int's range saturate. */
int readLeadingInteger (const juce::String& text);

/** The options, their order rule and the exit statuses, for --help. */
juce::String commandLineHelp();
