#include "RecordFile.h"

#include <filesystem>

namespace
{
std::filesystem::path pathOf (const juce::File& file)
{
    // JUCE gives the path as UTF-8, which a plain narrow-string path would read in the system's
    // code page.
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

/** Writes the text to a new file and flushes it to the disk; the error, or "". */
juce::String writeAndFlush (const juce::File& file, const juce::String& text)
{
    // Local to this function, so the file is closed on return, before the caller renames or
    // deletes it.
    juce::FileOutputStream out (file);

    if (out.failedToOpen())
        return out.getStatus().getErrorMessage();

    if (!out.writeText (text, false, false, "\n"))
        return out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("the write failed");

    // Buffered bytes may fail only here, so the status is read after the flush.
    out.flush();
    return out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String();
}
} // namespace

// A record goes to files only here: Windows names no stream by a path, as /dev/stdout does.
bool isRecordStream (const juce::File&)
{
    return false;
}

// Windows has no path that names standard output, as /dev/stdout does: nothing to refuse.
void noteStandardOutputClosed() {}

juce::Result writeRecordFile (const juce::File& file, const juce::String& text)
{
    const auto temporary = temporaryRecordBeside (file);

    if (const auto problem = writeAndFlush (temporary, text); problem.isNotEmpty())
    {
        temporary.deleteFile();
        return juce::Result::fail (problem);
    }

    // One rename (MoveFileEx with replace): the name holds the old record or the new one.
    std::error_code error;
    std::filesystem::rename (pathOf (temporary), pathOf (file), error);

    if (error)
    {
        temporary.deleteFile();
        return juce::Result::fail (juce::String (error.message()));
    }

    return juce::Result::ok();
}

juce::String whyRecordFileNotWritable (const juce::File& file)
{
    if (!file.getParentDirectory().isDirectory())
        return "its folder " + file.getParentDirectory().getFullPathName() + " does not exist";

    const auto temporary = temporaryRecordBeside (file);
    const auto problem = writeAndFlush (temporary, "{}\n");
    temporary.deleteFile();

    if (problem.isNotEmpty())
        return "no file can be made in its folder (" + problem + ")";

    return {};
}
