#pragma once

#include "UsbIdentity.h"

#include <juce_core/juce_core.h>
#include <vector>

/** How one pedal's update ended, in the words of the table and of the record. */
enum class PedalResult
{
    completed, // every message sent, the device still there after the last pause
    failed, // the image refused, the port gone, a message that did not leave whole
    interrupted, // stopped by a stop signal or the window's close, after the message in progress
    notStarted // its port did not open, or the run ended before its upload began
};

/** The record of an unattended run that --report writes when the run ends: what was sent,
    to which pedals, and how each update ended. Filled by the application; written as JSON
    (juce::JSON), whole or not at all (see writeRecordFile in RecordFile.h): a reader never
    finds half of it, and a terminal, device or pipe named is written, never replaced. */
struct UpdateRecord
{
    struct Image
    {
        juce::String name; // the product
        juce::String version; // "" when the image has none
        int revision = 0; // 0: none
        bool builtIn = true;
        juce::String file; // the --file file sent, when not builtIn
        juce::String fileNotUsed; // a --file file the window replaced by the built-in image
        juce::uint32 bytes = 0;
        juce::uint32 messages = 0; // 0 when the image is not sendable
        juce::String problem; // why the image is not sendable, or ""
        juce::String sha256; // of the bytes sent
        bool fullSpeed = false;
    };

    struct Pedal
    {
        int id = 0; // as --list-ports numbers the port
        juce::String port; // its name
        juce::String identifier; // the system's identifier of the device
        UsbIdentity usb; // the unit behind the port, where the system knows it
        juce::int64 startedAt = 0, endedAt = 0; // milliseconds since 1970 (UTC); 0: not started, not ended
        juce::uint32 messagesSent = 0, messageCount = 0, bytesSent = 0, byteCount = 0;
        PedalResult result = PedalResult::notStarted;
        juce::String reason; // in words, for every result but completed
    };

    juce::String form; // "without a window", "window" or "station"
    juce::int64 startedAt = 0, endedAt = 0; // the run's, milliseconds since 1970 (UTC)
    Image image;
    bool imageSent = true; // false: no message went out to any pedal, and the record's "image" is null
    std::vector<Pedal> pedals;
    juce::StringArray problems; // the errors that ended the run before anything was sent
    int interruptedBy = 0; // the stop signal's number, or 0
    juce::String interruptionName; // "SIGINT"
    juce::String signalAfterCompletion; // "SIGTERM": one that came once every update had completed, and stopped nothing
    int exitStatus = 1;

    // The station's record while it runs, written again as each pedal's update ends: no end,
    // no exit status, and the result "running".
    bool running = false;

    /** "running" while the station runs; "completed" only when the exit status is 0 (every
        pedal completed, with the image asked for); "interrupted" after a stop signal, or when a pedal's update was stopped (the
        window closed); "not-started" when no pedal's update began; "failed" otherwise. */
    juce::String overallResult() const;

    /** The record as juce::JSON writes it: app, host, started, ended, form, image, pedals,
        result, interruptedBy, signalAfterCompletion, problems, exitStatus. */
    juce::var toVar() const;

    /** The record as JSON text that any JSON reader takes: every control character escaped
        the JSON way, whatever a name or a path holds. */
    juce::String toJson() const;

    /** JUCE's JSON text with the one escape it writes that JSON lacks ("\a") in JSON's form. */
    static juce::String withJsonEscapes (const juce::String& written);

    /** Writes the record whole, or fails saying why and leaves any record there before. */
    juce::Result writeTo (const juce::File& file) const;

    /** Why a record cannot be written to this file (the name a folder or the --file image
        given, by whichever path; its folder missing or not writable; a file there that the
        record could not replace), found by making and removing a temporary file beside it;
        "" when it can. Asked before anything is sent. */
    static juce::String whyNotWritable (const juce::File& file, const juce::String& firmwareFileName = {});

    /** The file --report (or --file) names: a relative path from the working folder. */
    static juce::File reportFile (const juce::String& path);

    /** "2024-05-01T09:12:03.120Z": UTC, ISO 8601, to the millisecond. */
    static juce::String utcText (juce::int64 millisecondsSince1970);

    /** "completed", "failed", "interrupted", "not-started" */
    static juce::String nameOf (PedalResult result);
};
