#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <deque>
#include <string>

/** Standard error as the update without a window writes to it: a write never waits for
    the stream's reader. A pipe nobody reads, a terminal stopped with Ctrl-S or a logger
    that has fallen behind must not hold up the upload, whose thread takes the message
    thread's lock before each message.

    What the stream does not take at once waits here, whole, and goes out ahead of the next
    write. The room (waitingLimit) is for the texts that wait behind the one going out: a text
    for which it has no room left is dropped and counted, so that the report can say at its
    end that lines are missing. The text going out waits whole, whatever its size: it is the
    reader falling behind that costs lines, never a line's length. A stream that fails (the reader gone,
    the terminal hung up) drops all that is written to it, counted the same way.

    On Linux a pipe or a terminal is written through a non-blocking descriptor of its own
    (the stream's own stays as it is, shared with other processes), a socket with sends that
    do not wait; a file never waits for a reader; SIGPIPE is ignored from the first stream on.
    Elsewhere the stream is written as it is. Message thread.
*/
class ReportStream
{
public:
    explicit ReportStream (std::FILE* stream, size_t waitingLimit = 16 * 1024);
    ~ReportStream();

    /** Writes the text, or as much of it as the stream takes now; the rest waits. */
    void write (const juce::String& text);

    /** Gives what waits up to the time to go out; true when nothing waits any more. */
    bool drain (int timeoutMilliseconds);

    /** The texts dropped so far, each whole: lines, or a terminal's redraws of one. */
    int textsDropped() const { return dropped; }

    /** What is left of a time limit begun at startedAt, read on JUCE's millisecond counter,
        which wraps after 49 days; 0 once it is over. */
    static juce::uint32 millisecondsLeft (juce::uint32 startedAt, juce::uint32 now, juce::uint32 limit);

private:
    enum class Mode
    {
        plain, // a file, or a platform without the calls below: written as it comes
        ownDescriptor, // a pipe or a terminal, through a non-blocking descriptor of its own
        socket, // sends that do not wait
        polled // a pipe or terminal that could not be opened again: written when it has room
    };

    // Per platform (ReportStreamLinux.cpp, ReportStreamWindows.cpp):
    void chooseHowToWrite(); // the mode, and the descriptor written through
    void closeOwnDescriptor();
    void writeWaiting();
    void waitForRoom (juce::uint32 milliseconds);

    void dropEverything();

    std::FILE* const stream;
    const size_t limit;
    Mode mode = Mode::plain;
    int fd = -1;
    bool failed = false;
    std::deque<std::string> waiting; // whole texts, the first one possibly written in part
    size_t firstWritten = 0; // of waiting.front()
    size_t waitingBytes = 0;
    int dropped = 0;

    JUCE_DECLARE_NON_COPYABLE (ReportStream)
};
