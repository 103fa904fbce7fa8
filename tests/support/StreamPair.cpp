/*
 * Gives a test both ends of a pipe or socket pair, with a reading end that never blocks and a
 * writing end that does, so a writer can be made to stall. fill() packs the channel until it takes
 * no more, and the read methods drain it again. The descriptors are closed by the destructor or
 * earlier by a test, and each close resets its member so that a second call does nothing.
 */
#include "StreamPair.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

StreamPair::StreamPair (Kind kind, int pipeCapacity)
{
    int ends[2] = { -1, -1 };

    if (kind == Kind::pipe)
    {
        if (pipe2 (ends, O_CLOEXEC) != 0)
            throw std::runtime_error ("no pipe");

        if (pipeCapacity > 0 && fcntl (ends[1], F_SETPIPE_SZ, pipeCapacity) < 0)
            throw std::runtime_error ("the pipe's size cannot be set");

        reading = ends[0];
        writing = ends[1];
    }
    else
    {
        if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error ("no socket pair");

        reading = ends[0];
        writing = ends[1];
    }

    // Set on the reading end alone; the writing end has its own flags and still blocks.
    fcntl (reading, F_SETFL, fcntl (reading, F_GETFL) | O_NONBLOCK);
}

StreamPair::~StreamPair()
{
    closeReading();
    closeWriting();
}

size_t StreamPair::fill()
{
    // Non-blocking only while filling: the writer under test gets a side that blocks.
    const auto flags = fcntl (writing, F_GETFL);
    fcntl (writing, F_SETFL, flags | O_NONBLOCK);
    const std::string filler (4096, '.');
    size_t total = 0;

    // The piece is halved at each refusal, from 4096 down to 1, and the loop ends when a single
    // byte is refused and size becomes 0.
    for (size_t size = filler.size(); size > 0;)
    {
        const auto n = write (writing, filler.data(), size);

        if (n > 0)
            total += (size_t) n;
        else if (n < 0 && errno == EAGAIN)
            size /= 2; // a socket may still take a smaller piece
        else if (n < 0 && errno != EINTR)
            break;
    }

    fcntl (writing, F_SETFL, flags);
    return total;
}

// Returns what is there now, perhaps nothing; an empty channel and a closed writing end both end
// the loop.
std::string StreamPair::readAvailable()
{
    std::string text;
    char buffer[4096];

    for (;;)
    {
        const auto n = read (reading, buffer, sizeof (buffer));

        if (n > 0)
            text.append (buffer, (size_t) n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return text;
    }
}

// May return more than asked, or less once the time is up; a timeout of 0 still reads once.
std::string StreamPair::readAtLeast (size_t bytes, int timeoutMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    std::string text = readAvailable();

    while (text.size() < bytes && std::chrono::steady_clock::now() < end)
    {
        pollfd ready { reading, POLLIN, 0 };
        poll (&ready, 1, 50);
        text += readAvailable();
    }

    return text;
}

std::FILE* StreamPair::writingStream()
{
    if (stream == nullptr)
    {
        // The stream gets a duplicate descriptor, so fclose leaves writing open. It is unbuffered,
        // so output reaches the channel without a flush.
        stream = fdopen (dup (writing), "w");
        setvbuf (stream, nullptr, _IONBF, 0);
    }

    return stream;
}

void StreamPair::closeReading()
{
    if (reading >= 0)
        close (reading);

    reading = -1;
}

// Both the stream's duplicate and the original must be closed before the reader can see the end of
// the data.
void StreamPair::closeWriting()
{
    if (stream != nullptr)
        std::fclose (stream);

    stream = nullptr;

    if (writing >= 0)
        close (writing);

    writing = -1;
}
