#pragma once

#include <cstdio>

// The terminal the report of an update without a window may be drawn on. CMake picks the
// source per platform.

/** Whether the stream is a terminal: someone reads it as it comes, and a line can be drawn
    again in place. */
bool isTerminal (std::FILE* stream);

/** Whether the terminal the stream is moves its cursor up on the sequence ESC [ n A and
    clears to the end of the line on ESC [ K, as the block of lines of several pedals needs:
    every terminal on Linux; on Windows a console that takes virtual terminal sequences, which
    this asks it to. False for a stream that is no terminal. */
bool terminalMovesTheCursor (std::FILE* stream);

/** The width in columns of the terminal the stream is, read now (it changes as the window is
    resized); 0 when the stream is no terminal or its size is not known. */
int terminalColumns (std::FILE* stream);
