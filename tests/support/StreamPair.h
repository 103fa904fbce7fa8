#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

/** Both ends of a pipe or of a socket pair, as the standard error of the code under test
    and its reader: the code writes into `writing`, which blocks as an inherited standard
    error does, and the test reads `reading` without waiting. POSIX only. */
struct StreamPair
{
    enum class Kind
    {
        pipe,
        socket
    };

    /** pipeCapacity: the pipe's size in bytes (at least a page), or 0 for the system's. */
    explicit StreamPair (Kind kind, int pipeCapacity = 0);
    ~StreamPair();

    /** Writes filler ('.') into the writing side until it takes no more; how many bytes. */
    size_t fill();

    /** What has come so far, without waiting. */
    std::string readAvailable();

    /** Reads until this many bytes have come or the time is up; what came. */
    std::string readAtLeast (size_t bytes, int timeoutMilliseconds);

    /** The writing side as a stream (unbuffered, over a descriptor of its own), as standard
        error is one; the pair closes it. */
    std::FILE* writingStream();

    /** Closes this side's descriptor: a reader gone, or a writer that has handed its end on. */
    void closeReading();
    void closeWriting();

    int reading = -1;
    int writing = -1;
    std::FILE* stream = nullptr;

    StreamPair (const StreamPair&) = delete;
    StreamPair& operator= (const StreamPair&) = delete;
};
