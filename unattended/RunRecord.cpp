/*
 * Gathers what a run did into an UpdateRecord and words how an upload ended. runRecord begins the
 * record and writeRunRecord finishes it, deriving its last fields from the pedals, which therefore
 * have to be in it by then. The totals found by imageRecord serve pedalRecord for a pedal whose
 * upload never began; for the others it reads the protocol's tally. The wording helpers are shared
 * with PedalUpload, so a closing line and a recorded reason agree.
 */
#include "RunRecord.h"
#include "StopSignals.h"
#include "core/Sha256.h"
#include "firmware/SysexImageCheck.h"

#include <algorithm>

UpdateRecord runRecord (const juce::String& form, juce::int64 startedAt, int stopSignal)
{
    UpdateRecord record;
    record.form = form;
    record.startedAt = startedAt;
    record.interruptedBy = stopSignal;
    // A stopSignal of 0 means that none came, and the name stays empty.
    record.interruptionName = stopSignal != 0 ? StopSignalWatch::nameOf (stopSignal) : juce::String();
    return record;
}

namespace
{
bool everyPedalCompleted (const UpdateRecord& record)
{
    // all_of is true of an empty list: without the first test, a run stopped before it had a pedal
    // would pass as completed and lose its interruption.
    return !record.pedals.empty() &&
           std::all_of (record.pedals.begin(), record.pedals.end(),
                        [] (const auto& pedal) { return pedal.result == PedalResult::completed; });
}

bool anyMessageSent (const UpdateRecord& record)
{
    return std::any_of (record.pedals.begin(), record.pedals.end(),
                        [] (const auto& pedal) { return pedal.messagesSent > 0; });
}
} // namespace

juce::String writeRunRecord (UpdateRecord& record, int exitStatus, const juce::File& file)
{
    record.endedAt = juce::Time::currentTimeMillis();
    record.exitStatus = exitStatus;
    // One message to one pedal is enough, even if that pedal failed afterwards.
    record.imageSent = anyMessageSent (record);

    // Once every update has completed (its last pause over), a stop signal stops nothing: it
    // is noted as such, never as what ended the run.
    if (record.interruptedBy != 0 && everyPedalCompleted (record))
    {
        // Copied before the name is cleared below; the other order would lose it.
        record.signalAfterCompletion = record.interruptionName;
        record.interruptedBy = 0;
        record.interruptionName = {};
    }

    if (const auto written = record.writeTo (file); written.failed())
        return "the report could not be written to " + file.getFullPathName() + ": " + written.getErrorMessage();

    return {};
}

juce::String howFar (const BasicSysexProtocolClass::Tally& tally)
{
    return juce::String (tally.messagesSent) + " of " + juce::String (tally.messageCount) + " messages";
}

juce::String failureOf (const BasicSysexProtocolClass& protocol)
{
    const auto text = protocol.getProgressText();
    // "Update failed: no reply: timeout" gives "no reply: timeout": only the first ": " is cut at.
    // The callers add a lead of their own, and a text without the prefix is kept whole.
    return text.startsWith ("Update failed: ") ? text.fromFirstOccurrenceOf (": ", false, false) : text;
}

juce::String interruptedAfter (const juce::String& interruption, const BasicSysexProtocolClass::Tally& tally)
{
    // With 3 of 10 sent, "interrupted by SIGINT" becomes "interrupted by SIGINT after 3 of 10
    // messages, each sent whole".
    return tally.messagesSent == 0 ? interruption + " before anything was sent"
                                   : interruption + " after " + howFar (tally) + ", each sent whole";
}

UpdateRecord::Pedal pedalRecord (int id, const ListedPort& port, const BasicSysexProtocolClass* protocol,
                                 const juce::String& notStartedReason, const juce::String& interruption,
                                 const UpdateRecord::Image& sent)
{
    UpdateRecord::Pedal pedal;
    pedal.id = id;
    pedal.port = port.device.name;
    pedal.identifier = port.device.identifier;
    pedal.usb = port.usb;

    // Either there is no protocol, as when the port did not open, or its upload has no start time.
    // The totals come from the image here, since there may be no tally to ask.
    if (protocol == nullptr || protocol->getUploadStart() == 0)
    {
        pedal.result = PedalResult::notStarted;
        pedal.reason = notStartedReason;
        pedal.messageCount = sent.messages;
        pedal.byteCount = sent.bytes;
        return pedal;
    }

    const auto tally = protocol->getTally();
    pedal.startedAt = protocol->getUploadStart();
    pedal.endedAt = protocol->getUploadEnd();
    pedal.messagesSent = tally.messagesSent;
    pedal.messageCount = tally.messageCount;
    pedal.bytesSent = tally.bytesSent;
    pedal.byteCount = tally.byteCount;

    // What has neither completed nor failed counts as interrupted, so the entry should be made
    // once the upload's thread has ended.
    if (protocol->hasCompleted())
    {
        pedal.result = PedalResult::completed;
    }
    else if (protocol->hasFailed())
    {
        pedal.result = PedalResult::failed;
        pedal.reason = failureOf (*protocol);
    }
    else
    {
        // Asked to stop: by a signal or the window's close, or as the application quit.
        pedal.result = PedalResult::interrupted;
        pedal.reason = interruptedAfter (interruption.isNotEmpty() ? interruption : juce::String ("stopped as Brellomat quit"),
                                         tally);
    }

    return pedal;
}

UpdateRecord::Image imageRecord (const FirmwareBaseClass& image, const juce::String& fileName, bool fileNotUsed)
{
    UpdateRecord::Image record;
    record.name = image.getProduct();
    record.version = image.getVersion();
    record.revision = image.getRevision();
    record.fullSpeed = image.getFullSpeed() != 0;

    // An absolute name is kept as it is, a relative one is resolved against the working directory.
    // An empty name gives that directory itself, so the lines below use the path only when a name
    // was given.
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (fileName).getFullPathName();
    // With no name both paths stay empty; a file that was used goes into file; one named but not
    // used goes into fileNotUsed, and the image counts as built in.
    record.builtIn = fileName.isEmpty() || fileNotUsed;
    record.file = record.builtIn ? juce::String() : path;
    record.fileNotUsed = fileName.isNotEmpty() && fileNotUsed ? path : juce::String();

    // The name, version and paths are recorded even when there is no code to check or hash.
    if (image.getCodePtr() == nullptr)
        return record;

    const auto check = checkSysexImage (image.getCodePtr(), image.getSize());
    record.bytes = image.getSize();
    // An image that cannot be sent counts 0 messages, with the problem beside it; its size and
    // hash are still recorded, so it can be identified.
    record.messages = check.isSendable ? check.messageCount : 0;
    record.problem = check.problem;
    record.sha256 = sha256Hex (image.getCodePtr(), image.getSize());
    return record;
}
