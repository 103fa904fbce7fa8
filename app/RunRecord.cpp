/*
 * Builds the record of an unattended run in two steps: runRecord() sets how it began and which
 * signal stopped it, and writeRunRecord(), once the caller has added the pedals, settles the rest
 * and writes the file.
 */
#include "RunRecord.h"
#include "StopSignals.h"

#include <algorithm>

UpdateRecord runRecord (const juce::String& form, juce::int64 startedAt, int stopSignal)
{
    UpdateRecord record;
    record.form = form;
    record.startedAt = startedAt;
    record.interruptedBy = stopSignal;
    record.interruptionName = stopSignal != 0 ? StopSignalWatch::nameOf (stopSignal) : juce::String();
    return record;
}

namespace
{
bool everyPedalCompleted (const UpdateRecord& record)
{
    // all_of is true for an empty list, so without the first test a signal that stopped a run
    // before any pedal was recorded would pass for one that came after completion.
    return !record.pedals.empty() &&
           std::all_of (record.pedals.begin(), record.pedals.end(),
                        [] (const auto& pedal) { return pedal.result == PedalResult::completed; });
}

bool anyMessageSent (const UpdateRecord& record)
{
    // One message to one pedal is enough, even if that pedal's update then failed.
    return std::any_of (record.pedals.begin(), record.pedals.end(),
                        [] (const auto& pedal) { return pedal.messagesSent > 0; });
}
} // namespace

juce::String writeRunRecord (UpdateRecord& record, int exitStatus, const juce::File& file)
{
    record.endedAt = juce::Time::currentTimeMillis();
    record.exitStatus = exitStatus;
    record.imageSent = anyMessageSent (record);

    // Once every update has completed (its last pause over), a stop signal stops nothing: it
    // is noted as such, never as what ended the run.
    if (record.interruptedBy != 0 && everyPedalCompleted (record))
    {
        // The name is copied before it is cleared below.
        record.signalAfterCompletion = record.interruptionName;
        record.interruptedBy = 0;
        record.interruptionName = {};
    }

    if (const auto written = record.writeTo (file); written.failed())
        return "the report could not be written to " + file.getFullPathName() + ": " + written.getErrorMessage();

    return {};
}
