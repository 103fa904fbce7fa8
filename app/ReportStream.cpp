#include "ReportStream.h"

#if JUCE_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

ReportStream::ReportStream (std::FILE* reportStream, size_t waitingLimit)
    : stream (reportStream),
      limit (waitingLimit)
{
#if JUCE_LINUX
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
#endif
}

ReportStream::~ReportStream()
{
#if JUCE_LINUX
    if (mode == Mode::ownDescriptor)
        close (fd);
#endif
}

void ReportStream::write (const juce::String& text)
{
    if (text.isEmpty())
        return;

    if (mode == Mode::plain)
    {
        std::fputs (text.toRawUTF8(), stream);
        std::fflush (stream);
        return;
    }

    writeWaiting();
    const std::string bytes (text.toRawUTF8());

    if (failed || waitingBytes + bytes.size() > limit)
    {
        ++dropped;
        return;
    }

    waiting.push_back (bytes);
    waitingBytes += bytes.size();
    writeWaiting();
}

void ReportStream::writeWaiting()
{
#if JUCE_LINUX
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
#endif
}

void ReportStream::dropEverything()
{
    failed = true;
    dropped += (int) waiting.size();
    waiting.clear();
    waitingBytes = 0;
    firstWritten = 0;
}

juce::uint32 ReportStream::millisecondsLeft (juce::uint32 startedAt, juce::uint32 now, juce::uint32 limit)
{
    const auto elapsed = now - startedAt; // modulo 2^32: the true interval across a wrap
    return elapsed >= limit ? 0 : limit - elapsed;
}

bool ReportStream::drain (int timeoutMilliseconds)
{
    const auto startedAt = juce::Time::getMillisecondCounter();
    const auto timeout = (juce::uint32) juce::jmax (0, timeoutMilliseconds);

    for (;;)
    {
        writeWaiting();

        if (waiting.empty())
            return true;

        const auto left = millisecondsLeft (startedAt, juce::Time::getMillisecondCounter(), timeout);

        if (left == 0)
            return false;

#if JUCE_LINUX
        pollfd room { fd, POLLOUT, 0 };
        poll (&room, 1, (int) juce::jmin<juce::uint32> (left, 50));
#endif
    }
}
