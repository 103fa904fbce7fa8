/*
 * Turns what a run gathered about its image and pedals into JSON text and hands that text to the
 * record file writer. The path is writeTo, toJson, toVar: toVar builds a tree of juce::var
 * objects, toJson prints it and mends one escape, and writeTo evens out the line ends. In the
 * tree, null stands for whatever is not known or did not happen. The result word comes from
 * overallResult, which weighs the exit status, the stop signal and the pedals' results, so these
 * must be set before the record is written.
 */
#include "UpdateRecord.h"
#include "RecordFile.h"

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

/** {"socket": "1-4.2", "serial": "0002", "vendorId": "1209", "productId": "0001"}, each null
    where it is not known; null for a port with no USB identity. */
juce::var usbOrNull (const UsbIdentity& usb)
{
    // Known means a socket or a serial number: ids alone still give null here.
    if (!usb.isKnown())
        return {};

    // Four hex digits as text: 4617 becomes "1209" and 1 becomes "0001".
    const auto hexOrNull = [] (int id)
    { return id == 0 ? juce::var() : juce::var (juce::String::toHexString (id).paddedLeft ('0', 4)); };

    auto* unit = new juce::DynamicObject();
    unit->setProperty ("socket", textOrNull (usb.socket));
    unit->setProperty ("serial", textOrNull (usb.serialNumber));
    unit->setProperty ("vendorId", hexOrNull (usb.vendorId));
    unit->setProperty ("productId", hexOrNull (usb.productId));
    return juce::var (unit);
}

/** Whether the two paths name one file (the same device and inode, or file index), through
    any link; false when either is missing. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    // With an error_code, a path that cannot be looked up gives false here instead of an
    // exception.
    std::error_code error;
    const auto same = std::filesystem::equivalent (std::filesystem::u8path (a.getFullPathName().toStdString()),
                                                   std::filesystem::u8path (b.getFullPathName().toStdString()), error);
    return same && !error;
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

    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a new result without a name.
    return {};
}

juce::String UpdateRecord::utcText (juce::int64 millisecondsSince1970)
{
    // Days to a civil date (proleptic Gregorian), counted in eras of 400 years.
    const auto floorDiv = [] (juce::int64 a, juce::int64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    // Rounded down, not towards zero, so that times before 1970 keep a positive time of day: -1 ms
    // is day -1 with 86399999 ms, the last millisecond of 1969.
    const auto days = floorDiv (millisecondsSince1970, 86400000);
    const auto msOfDay = millisecondsSince1970 - days * 86400000;

    // Moves day 0 from 1970-01-01 to 0000-03-01. With years that begin in March, the leap day is
    // the last day of its year and shifts no month.
    const auto z = days + 719468;
    const auto era = floorDiv (z, 146097);
    const auto dayOfEra = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Day 0 of 1970 traced: dayOfEra 135080, yearOfEra 369, dayOfYear 306, so month 10 from March,
    // which is January, and day 1. January and February belong to the next civil year: 369 + 1600
    // + 1 = 1970.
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
    // Asked first, because exitStatus is 1 until it is set: a station still running with one
    // completed pedal would otherwise read "failed".
    if (running)
        return "running";

    // A station that no pedal came to updated nothing.
    if (exitStatus == 0)
        return nameOf (pedals.empty() ? PedalResult::notStarted : PedalResult::completed);

    // Looked at before failures, so one interrupted pedal beside a failed one makes the run
    // "interrupted".
    const auto interrupted = std::any_of (pedals.begin(), pedals.end(),
                                          [] (const Pedal& p) { return p.result == PedalResult::interrupted; });

    if (interruptedBy != 0 || interrupted)
        return nameOf (PedalResult::interrupted);

    // With a status other than 0, a completed pedal counts towards "failed" too: one completed and
    // one not started give "failed".
    for (const auto& pedal : pedals)
        if (pedal.result != PedalResult::notStarted)
            return nameOf (PedalResult::failed);

    return nameOf (PedalResult::notStarted);
}

juce::var UpdateRecord::toVar() const
{
    // A plain pointer until juce::var (app) below takes a reference to it, so a return added in
    // between would leak it.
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
        p->setProperty ("usb", usbOrNull (pedal.usb));
        p->setProperty ("started", timeOrNull (pedal.startedAt));
        p->setProperty ("ended", timeOrNull (pedal.endedAt));
        // Widened to int64, since juce::var has no constructor for an unsigned 32-bit count and an
        // int would turn large ones negative.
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
    // While running, the end and the exit status are null whatever the fields hold.
    record->setProperty ("ended", running ? juce::var() : timeOrNull (endedAt));
    record->setProperty ("form", form);
    record->setProperty ("image", imageSent ? juce::var (imageObject.get()) : juce::var());
    record->setProperty ("pedals", pedalList);
    record->setProperty ("result", overallResult());
    record->setProperty ("interruptedBy", textOrNull (interruptionName));
    record->setProperty ("signalAfterCompletion", textOrNull (signalAfterCompletion));
    record->setProperty ("problems", problemList);
    record->setProperty ("exitStatus", running ? juce::var() : juce::var (exitStatus));
    return juce::var (record);
}

juce::String UpdateRecord::toJson() const
{
    return withJsonEscapes (juce::JSON::toString (toVar()));
}

juce::String UpdateRecord::withJsonEscapes (const juce::String& written)
{
    // JUCE writes BEL as "\a", which JSON does not have; every other character it escapes
    // the JSON way. Each backslash of its text begins an escape, so pairs are read whole.
    juce::String json;
    // Each BEL lengthens the text by four characters; the 16 spare bytes only save a reallocation,
    // as the string grows when it needs to.
    json.preallocateBytes (written.getNumBytesAsUTF8() + 16);

    for (auto p = written.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // A backslash with nothing after it is copied as it stands, so the read below never passes
        // the end.
        if (c != '\\' || p.isEmpty())
        {
            json += c;
            continue;
        }

        // Taking the pair whole keeps an escaped backslash followed by the letter a intact; read
        // singly, its second backslash and the a would pass for BEL.
        const auto escaped = p.getAndAdvance();

        if (escaped == 'a')
        {
            json += "\\u0007";
        }
        else
        {
            json += c;
            json += escaped;
        }
    }

    return json;
}

juce::Result UpdateRecord::writeTo (const juce::File& file) const
{
    // Only line ends of the layout are replaced: a CR or LF inside a value is already escaped by
    // then.
    return writeRecordFile (file, toJson().replace ("\r\n", "\n") + "\n");
}

juce::String UpdateRecord::whyNotWritable (const juce::File& file, const juce::String& firmwareFileName)
{
    if (file.isDirectory())
        return "it is a folder";

    // The record written there would take the place of the image being sent.
    if (firmwareFileName.isNotEmpty() && isSameFile (file, reportFile (firmwareFileName)))
        return "it is the firmware file that --file sends";

    // Comes last because it tries the folder with a temporary file; the checks above touch nothing
    // on disk.
    return whyRecordFileNotWritable (file);
}

juce::File UpdateRecord::reportFile (const juce::String& path)
{
    // getChildFile returns an absolute path unchanged.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
