#include "ReportStream.h"

ReportStream::ReportStream (std::FILE* reportStream, size_t waitingLimit)
    : stream (reportStream),
      limit (waitingLimit)
{
    chooseHowToWrite();
}

ReportStream::~ReportStream()
{
    closeOwnDescriptor();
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

    // Dropped only when the reader is behind: the room is for the texts behind the one going
    // out, which waits whole whatever its size (the closing table of a thousand pedals), and
    // so does the line after it.
    const auto behindTheFirst = waiting.empty() ? 0 : waitingBytes - waiting.front().size() + bytes.size();

    if (failed || behindTheFirst > limit)
    {
        ++dropped;
        return;
    }

    waiting.push_back (bytes);
    waitingBytes += bytes.size();
    writeWaiting();
}

void ReportStream::dropEverything()
{
    failed = true;
    // A text already written in part counts as dropped too.
    dropped += (int) waiting.size();
    waiting.clear();
    waitingBytes = 0;
    firstWritten = 0;
}

juce::uint32 ReportStream::millisecondsLeft (juce::uint32 startedAt, juce::uint32 now, juce::uint32 limit)
{
    // Started at 4294967290 and read at 4, this gives 10.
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

        // Waits in slices of at most 50 ms, after each of which the queue and the time left are
        // looked at anew.
        waitForRoom (juce::jmin<juce::uint32> (left, 50));
    }
}
