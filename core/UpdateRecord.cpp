#include "UpdateRecord.h"

#include <algorithm>
#include <filesystem>

namespace
{
juce::var timeOrNull (juce::int64 millisecondsSince1970)
{
    return millisecondsSince1970 == 0 ? juce::var() : juce::var (UpdateRecord::utcText (millisecondsSince1970));
}

juce::var textOrNull (const juce::String& text)
{
    return text.isEmpty() ? juce::var() : juce::var (text);
}

std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

/** A file beside the record that nothing else has: the record is written there first. */
juce::File temporaryBeside (const juce::File& file)
{
    const auto name = "." + file.getFileName() + "-" + juce::String::toHexString (juce::Random().nextInt64()) + ".tmp";
    return file.getSiblingFile (name).getNonexistentSibling (false);
}

/** Writes the text to a new file and flushes it to the disk (fsync on POSIX); the error, or "". */
juce::String writeAndFlush (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file);

    if (out.failedToOpen())
        return out.getStatus().getErrorMessage();

    if (!out.writeText (text, false, false, "\n"))
        return out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String ("the write failed");

    out.flush();
    return out.getStatus().failed() ? out.getStatus().getErrorMessage() : juce::String();
}
} // namespace

juce::String UpdateRecord::nameOf (PedalResult result)
{
    switch (result)
    {
        case PedalResult::completed: return "completed";
        case PedalResult::failed: return "failed";
        case PedalResult::interrupted: return "interrupted";
        case PedalResult::notStarted: return "not-started";
    }

    return {};
}

juce::String UpdateRecord::utcText (juce::int64 millisecondsSince1970)
{
    // Days to a civil date (proleptic Gregorian), counted in eras of 400 years.
    const auto floorDiv = [] (juce::int64 a, juce::int64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    const auto days = floorDiv (millisecondsSince1970, 86400000);
    const auto msOfDay = millisecondsSince1970 - days * 86400000;

    const auto z = days + 719468;
    const auto era = floorDiv (z, 146097);
    const auto dayOfEra = z - era * 146097;
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const auto month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const auto year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    const auto digits = [] (juce::int64 n, int width) { return juce::String (n).paddedLeft ('0', width); };
    return digits (year, 4) + "-" + digits (month, 2) + "-" + digits (day, 2) + "T" + digits (msOfDay / 3600000, 2) + ":"
           + digits (msOfDay / 60000 % 60, 2) + ":" + digits (msOfDay / 1000 % 60, 2) + "." + digits (msOfDay % 1000, 3)
           + "Z";
}

juce::String UpdateRecord::overallResult() const
{
    if (exitStatus == 0)
        return nameOf (PedalResult::completed);

    const auto interrupted = std::any_of (pedals.begin(), pedals.end(),
                                          [] (const Pedal& p) { return p.result == PedalResult::interrupted; });

    if (interruptedBy != 0 || interrupted)
        return nameOf (PedalResult::interrupted);

    for (const auto& pedal : pedals)
        if (pedal.result != PedalResult::notStarted)
            return nameOf (PedalResult::failed);

    return nameOf (PedalResult::notStarted);
}

juce::var UpdateRecord::toVar() const
{
    auto* app = new juce::DynamicObject();
    app->setProperty ("name", "Brellomat");
    app->setProperty ("version", BRELLOMAT_VERSION);

    const juce::DynamicObject::Ptr imageObject (new juce::DynamicObject()); // dropped when no image was sent
    imageObject->setProperty ("name", image.name);
    imageObject->setProperty ("version", textOrNull (image.version));
    imageObject->setProperty ("revision", image.revision == 0 ? juce::var() : juce::var (image.revision));
    imageObject->setProperty ("source", image.builtIn ? "built-in" : "file");
    imageObject->setProperty ("file", image.builtIn ? juce::var() : juce::var (image.file));
    imageObject->setProperty ("fileNotUsed", textOrNull (image.fileNotUsed));
    imageObject->setProperty ("bytes", (juce::int64) image.bytes);
    imageObject->setProperty ("messages", (juce::int64) image.messages);
    imageObject->setProperty ("sha256", image.sha256);
    imageObject->setProperty ("pace", image.fullSpeed ? "full speed" : "normal");
    imageObject->setProperty ("problem", textOrNull (image.problem));

    juce::Array<juce::var> pedalList;

    for (const auto& pedal : pedals)
    {
        auto* p = new juce::DynamicObject();
        p->setProperty ("id", pedal.id);
        p->setProperty ("port", pedal.port);
        p->setProperty ("identifier", pedal.identifier);
        p->setProperty ("started", timeOrNull (pedal.startedAt));
        p->setProperty ("ended", timeOrNull (pedal.endedAt));
        p->setProperty ("messagesSent", (juce::int64) pedal.messagesSent);
        p->setProperty ("messages", (juce::int64) pedal.messageCount);
        p->setProperty ("bytesSent", (juce::int64) pedal.bytesSent);
        p->setProperty ("bytes", (juce::int64) pedal.byteCount);
        p->setProperty ("result", nameOf (pedal.result));
        p->setProperty ("reason", textOrNull (pedal.reason));
        pedalList.add (juce::var (p));
    }

    juce::Array<juce::var> problemList;

    for (const auto& problem : problems)
        problemList.add (problem);

    auto* record = new juce::DynamicObject();
    record->setProperty ("app", juce::var (app));
    record->setProperty ("host", juce::SystemStats::getComputerName());
    record->setProperty ("started", timeOrNull (startedAt));
    record->setProperty ("ended", timeOrNull (endedAt));
    record->setProperty ("form", form);
    record->setProperty ("image", imageSent ? juce::var (imageObject.get()) : juce::var());
    record->setProperty ("pedals", pedalList);
    record->setProperty ("result", overallResult());
    record->setProperty ("interruptedBy", textOrNull (interruptionName));
    record->setProperty ("signalAfterCompletion", textOrNull (signalAfterCompletion));
    record->setProperty ("problems", problemList);
    record->setProperty ("exitStatus", exitStatus);
    return juce::var (record);
}

juce::String UpdateRecord::toJson() const
{
    return juce::JSON::toString (toVar());
}

juce::Result UpdateRecord::writeTo (const juce::File& file) const
{
    const auto temporary = temporaryBeside (file);

    if (const auto problem = writeAndFlush (temporary, toJson() + "\n"); problem.isNotEmpty())
    {
        temporary.deleteFile();
        return juce::Result::fail (problem);
    }

    // One rename: the name holds the old record or the new one, never a part of either.
    std::error_code error;
    std::filesystem::rename (pathOf (temporary), pathOf (file), error);

    if (error)
    {
        temporary.deleteFile();
        return juce::Result::fail (juce::String (error.message()));
    }

    return juce::Result::ok();
}

juce::String UpdateRecord::whyNotWritable (const juce::File& file)
{
    if (file.isDirectory())
        return "it is a folder";

    if (!file.getParentDirectory().isDirectory())
        return "its folder " + file.getParentDirectory().getFullPathName() + " does not exist";

    const auto temporary = temporaryBeside (file);
    const auto problem = writeAndFlush (temporary, "{}\n");
    temporary.deleteFile();

    if (problem.isNotEmpty())
        return "no file can be made in its folder (" + problem + ")";

    return {};
}

juce::File UpdateRecord::reportFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
