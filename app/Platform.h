#pragma once

#include <juce_core/juce_core.h>

// What differs between the platforms the application is built for. CMake picks the source.

/** Why no window can be shown, or empty when one can. On Linux windows need an X display
    that DISPLAY names and that accepts a connection (JUCE would try ":0.0" without DISPLAY,
    and end in a crash without a server); on Windows runApplication has checked it already. */
juce::String whyNoDisplay();

/** Opens /dev/null on any of the standard streams' descriptors (0, 1, 2) that is closed, so
    that the first descriptors the process opens for itself (its message queue, the stop
    signals' pipe, a lock file) cannot land there and receive what is written to "standard
    error". The first thing main does, before anything opens a descriptor. Returns whether
    standard output was open: what is printed to one that was not is lost. */
bool keepStandardStreamsOpen();

/** Makes --help and the other printed answers reach the console the program was started
    from. A Windows program with a window has no console of its own: standard output and
    error that are not redirected go to its parent's console, where there is one. Elsewhere
    the streams are there already. */
void useTheParentsConsole();

/** Runs the JUCE application that JUCEApplicationBase::createInstance makes, to its end, and
    returns its exit status. JUCE takes the arguments from argv on Linux; on Windows it reads
    them from the process's command line, in UTF-16, itself. On Windows JUCE's messages need
    a window even without one on screen: where the process can make none (Wine without an X
    display) it says so on standard error and returns 1 without starting the application. */
int runApplication (int argc, char* argv[]);

/** The position (1, 2, ...) of the first argument that JUCE cannot take as text, or 0. On
    Linux each argument must be UTF-8: JUCE reads its bytes as such and, on a sequence that
    is cut or malformed, reads past the argument's end. On Windows JUCE takes the arguments
    in UTF-16 from the system, which are always text. */
int firstArgumentNotText (int argc, char* argv[]);
