#include "ReportStream.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

void ReportStream::chooseHowToWrite()
{
    // A reader that has gone (a closed pipe) must not end the process in the middle of an
    // update: the write fails, what it held is counted as dropped, and the exit status tells.
    std::signal (SIGPIPE, SIG_IGN);

    std::fflush (stream); // whatever the stream's own buffer holds goes first
    fd = fileno (stream);
    struct stat status = {};

    if (fd < 0 || fstat (fd, &status) != 0)
        return;

    if (S_ISSOCK (status.st_mode))
    {
        mode = Mode::socket;
    }
    else if (S_ISFIFO (status.st_mode) || S_ISCHR (status.st_mode))
    {
        // Opened again through /proc, a pipe or a terminal gives a description of its own,
        // whose O_NONBLOCK no other process sees. Setting it on the inherited descriptor would
        // make the shell's or a neighbour's writes to the same terminal fail.
        const auto path = "/proc/self/fd/" + std::to_string (fd);
        const auto own = open (path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

        if (own >= 0)
        {
            fd = own;
            mode = Mode::ownDescriptor;
        }
        else
        {
            mode = Mode::polled;
        }
    }
}

void ReportStream::closeOwnDescriptor()
{
    if (mode == Mode::ownDescriptor)
        close (fd);
}

void ReportStream::writeWaiting()
{
    while (!waiting.empty() && !failed)
    {
        const auto& text = waiting.front();
        const auto* from = text.data() + firstWritten;
        const auto size = text.size() - firstWritten;
        ssize_t written = -1;

        if (mode == Mode::socket)
        {
            written = send (fd, from, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        else if (mode == Mode::polled)
        {
            pollfd room { fd, POLLOUT, 0 };

            if (poll (&room, 1, 0) < 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            {
                dropEverything();
                return;
            }

            if ((room.revents & POLLOUT) == 0)
                return; // no room yet

            written = ::write (fd, from, size);
        }
        else
        {
            written = ::write (fd, from, size);
        }

        if (written < 0 && errno == EINTR)
            continue;

        if (written == 0 || (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            return; // no room yet

        if (written < 0)
        {
            dropEverything(); // the reader has gone, the terminal hung up
            return;
        }

        firstWritten += (size_t) written;

        if (firstWritten == text.size())
        {
            waitingBytes -= text.size();
            waiting.pop_front();
            firstWritten = 0;
        }
    }
}

void ReportStream::waitForRoom (juce::uint32 milliseconds)
{
    pollfd room { fd, POLLOUT, 0 };
    poll (&room, 1, (int) milliseconds);
}
