/*
 * Answers the questions about a stream from its descriptor; when the size request fails, as on a
 * file, the width is 0.
 */
#include "Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool isTerminal (std::FILE* stream)
{
    return isatty (fileno (stream)) != 0;
}

bool terminalMovesTheCursor (std::FILE* stream)
{
    return isTerminal (stream);
}

int terminalColumns (std::FILE* stream)
{
    winsize size {};

    if (ioctl (fileno (stream), TIOCGWINSZ, &size) != 0)
        return 0;

    return size.ws_col;
}
