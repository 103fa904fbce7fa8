#include "RunRecord.h"
#include "StopSignals.h"

UpdateRecord runRecord (const juce::String& form, juce::int64 startedAt, int stopSignal)
{
    UpdateRecord record;
    record.form = form;
    record.startedAt = startedAt;
    record.interruptedBy = stopSignal;
    record.interruptionName = stopSignal != 0 ? StopSignalWatch::nameOf (stopSignal) : juce::String();
    return record;
}

juce::String writeRunRecord (UpdateRecord& record, int exitStatus, const juce::File& file)
{
    record.endedAt = juce::Time::currentTimeMillis();
    record.exitStatus = exitStatus;

    if (const auto written = record.writeTo (file); written.failed())
        return "the report could not be written to " + file.getFullPathName() + ": " + written.getErrorMessage();

    return {};
}
