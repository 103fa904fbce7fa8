#pragma once

#include <juce_core/juce_core.h>

// How the record of a run reaches its path, which differs between the platforms. CMake picks
// the source.

/** Writes the text at the path. A new file or a regular one is written whole or not at all: to
    a temporary file beside it, then renamed over it, so that a reader never finds half of it;
    a file replaced keeps its permissions. On POSIX systems a symbolic link stays a link and
    its final target is written; a path that is neither (a terminal, a character device such
    as /dev/stdout, a FIFO) is written straight through, never replaced. On failure says why
    and leaves what was there. */
juce::Result writeRecordFile (const juce::File& file, const juce::String& text);

/** Why the record could not be written at this path, found before anything is sent: the
    folder where it would be written missing or taking no file (found by making and removing a
    temporary file there), or a file there that the final rename could not replace; "" when it
    can be written. */
juce::String whyRecordFileNotWritable (const juce::File& file);

/** Main, before anything else: the process was started with its standard output closed (the
    shell's >&-), whose descriptor now leads nowhere. A record to it (/dev/stdout) would be
    lost without a word, so whyRecordFileNotWritable refuses it. */
void noteStandardOutputClosed();

/** Whether the path leads to a stream rather than a file: a terminal, a pipe, a device such as
    /dev/stdout. A record written there again would add a second document after the first,
    not replace it. */
bool isRecordStream (const juce::File& file);

/** A file beside this one that nothing else has, where the record is written first. */
juce::File temporaryRecordBeside (const juce::File& file);
