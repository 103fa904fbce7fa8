/*
 * Answers the questions about a stream through its descriptor and the console handle behind it; a
 * handle that is no console makes the console calls fail, which gives false or 0.
 */
#include "Terminal.h"

#include <io.h>
#include <windows.h>

bool isTerminal (std::FILE* stream)
{
    return _isatty (_fileno (stream)) != 0;
}

bool terminalMovesTheCursor (std::FILE* stream)
{
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
    constexpr DWORD ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004;
#endif
    const auto handle = (HANDLE) _get_osfhandle (_fileno (stream));
    DWORD mode = 0;

    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode (handle, &mode))
        return false;

    // Consoles before Windows 10 refuse the mode, and show the sequences as text.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode (handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminalColumns (std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    const auto handle = (HANDLE) _get_osfhandle (_fileno (stream));

    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo (handle, &info))
        return 0;

    // Both edges are inclusive, hence the 1: a window from column 0 to column 119 is 120 wide.
    return info.srWindow.Right - info.srWindow.Left + 1;
}
