#pragma once

#include "core/UpdateRecord.h"

/** The record (--report) of an unattended run in this form ("window", "without a window"),
    begun at startedAt (milliseconds since 1970) and ended by this stop signal (0: none). */
UpdateRecord runRecord (const juce::String& form, juce::int64 startedAt, int stopSignal);

/** Ends the record with the run's exit status and writes it whole to this file: "" then, or,
    when it could not be written, the error's text ("the report could not be written to …"),
    which fails the run: a record that is not there must not pass for one that was. Its image
    is left out when no message went out to any pedal, and a stop signal that came after every
    pedal had completed is noted as signalAfterCompletion, not as an interruption. */
juce::String writeRunRecord (UpdateRecord& record, int exitStatus, const juce::File& file);
