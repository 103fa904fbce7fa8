/*
 * Opens both sides of a pseudo-terminal and lets a thread append what arrives at the controller to
 * a text that received() copies under the lock. The thread starts last, once the descriptors are
 * open, and is joined before they are closed.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal (int columns)
{
    controller = posix_openpt (O_RDWR | O_NOCTTY);

    if (controller < 0 || grantpt (controller) != 0 || unlockpt (controller) != 0)
        throw std::runtime_error ("no pseudo-terminal");

    // ptsname returns a buffer that a later call may overwrite, so the path is copied at once.
    terminalPath = ptsname (controller);
    terminal = open (terminalPath.c_str(), O_RDWR | O_NOCTTY);

    if (columns > 0)
        setColumns (columns);

    reader = std::thread (
        [this]
        {
            while (!stopping)
            {
                pollfd p { controller, POLLIN, 0 };

                // The 50 ms limit lets the loop look at stopping again when nothing arrives;
                // otherwise the join in the destructor could wait forever.
                if (poll (&p, 1, 50) <= 0)
                    continue;

                char buffer[4096];
                const auto n = read (controller, buffer, sizeof (buffer));

                if (n > 0)
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    text.append (buffer, (size_t) n);
                }
            }
        });
}

PseudoTerminal::~PseudoTerminal()
{
    stopping = true;
    reader.join();
    close (terminal);
    close (controller);
}

std::string PseudoTerminal::received() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return text;
}

void PseudoTerminal::setColumns (int columns)
{
    // The height is fixed at 24 rows; only the width varies.
    winsize size {};
    size.ws_row = 24;
    size.ws_col = (unsigned short) columns;

    if (ioctl (terminal, TIOCSWINSZ, &size) != 0)
        throw std::runtime_error ("the terminal's size cannot be set");
}
