#pragma once

#include "core/UpdateRecord.h"
#include "firmware/FirmwareBaseClass.h"
#include "upload/BasicSysexProtocolClass.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The record (--report) of an unattended run in this form ("window", "without a window"),
    begun at startedAt (milliseconds since 1970) and ended by this stop signal (0: none). */
UpdateRecord runRecord (const juce::String& form, juce::int64 startedAt, int stopSignal);

/** Ends the record with the run's exit status and writes it whole to this file: "" then, or,
    when it could not be written, the error's text ("the report could not be written to …"),
    which fails the run: a record that is not there must not pass for one that was. Its image
    is left out when no message went out to any pedal, and a stop signal that came after every
    pedal had completed is noted as signalAfterCompletion, not as an interruption. */
juce::String writeRunRecord (UpdateRecord& record, int exitStatus, const juce::File& file);

/** A pedal's entry in the record of a run that sends this image, from its upload protocol
    (null, or never started, when its upload never began: notStartedReason says why, and the
    pedal is owed the whole image). interruption: "interrupted by SIGINT", "closed with the
    window", or "" when nothing asked the upload to stop. */
UpdateRecord::Pedal pedalRecord (int id, const ListedPort& port, const BasicSysexProtocolClass* protocol,
                                 const juce::String& notStartedReason, const juce::String& interruption,
                                 const UpdateRecord::Image& sent);

/** What the record of a run says of the image in use: its name, version, revision, size,
    messages, SHA-256, where it came from. fileNotUsed: the --file file could not be used. */
UpdateRecord::Image imageRecord (const FirmwareBaseClass& image, const juce::String& fileName, bool fileNotUsed);

/** "12 of 297 messages": how far an upload has come, as the report and the record say it. */
juce::String howFar (const BasicSysexProtocolClass::Tally& tally);

/** How far an upload asked to stop got: "interrupted by SIGINT before anything was sent", or
    "… after 12 of 297 messages, each sent whole". */
juce::String interruptedAfter (const juce::String& interruption, const BasicSysexProtocolClass::Tally& tally);

/** Why a failed upload failed: its status text without "Update failed: ", which the result
    says already. */
juce::String failureOf (const BasicSysexProtocolClass& protocol);
