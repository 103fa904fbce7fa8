#pragma once

#include "UploadReport.h"
#include "core/UpdateRecord.h"
#include "firmware/FirmwareBaseClass.h"
#include "transport/MidiPorts.h"
#include "upload/BasicSysexProtocolClass.h"

/** One pedal of the update without a window: a transport of its own, opened on the device
    chosen for the pedal, and an upload protocol of its own whose thread paces the pedal's
    messages on its own, with the report of its progress. Several run at once; the image is
    shared and only read. A pedal that fails stops its own upload and no other. Message
    thread, as the transport and the protocol are.
*/
class PedalUpload
{
public:
    /** id: the port's id in the listing the choice was made from. */
    PedalUpload (int id, const ListedPort& port, FirmwareBaseClass& image);
    ~PedalUpload();

    /** Opens the pedal's port: the very port it was chosen for, unit and all, found in its
        transport's own list of ports, so that a device plugged in or out since the choice can
        never take its place. False, with openProblem saying why, when it is gone or does not open. */
    bool open();

    /** Starts the upload. A labelled report begins each of its lines with the pedal's label
        (several pedals); an unlabelled one is the report of the update of one pedal. */
    void start (bool onTerminal, bool labelled);

    /** Asks the upload to stop after the message in progress. */
    void stop();

    /** Stops the upload and waits for its thread to end: never in the middle of a message. */
    void stopAndWait();

    /** Closes the pedal's port once its upload has ended (nothing when it runs): the station
        keeps a pedal's record for its table, not its port. */
    void closePort();

    bool hasStarted() const { return protocol != nullptr; }
    bool isRunning() const { return protocol != nullptr && protocol->isThreadRunning(); }
    bool hasCompleted() const { return protocol != nullptr && protocol->hasCompleted(); }

    /** What the report has to say at this reading of the millisecond counter: the opening
        line once the image has been checked, then its progress (log lines, or on a terminal
        the line drawn again in place, fitted to these columns). */
    juce::String progress (juce::uint32 now, int terminalColumns);

    /** The pedal's line in a block of lines drawn in place (ProgressBoard), in this many
        columns: its progress while the upload runs, how it ended once it has. */
    juce::String lineInPlace (juce::uint32 now, int columns);

    /** How the upload ended, as its closing line says it: "Update completed: …", "error: …"
        or, when it was asked to stop (interruption: "interrupted by SIGINT"), how far it got. */
    juce::String outcome (const juce::String& interruption) const;

    /** The closing line: the report's end with the outcome. */
    juce::String closing (const juce::String& interruption) const;

    /** The pedal's entry in the record of the run that sends this image. */
    UpdateRecord::Pedal record (const juce::String& interruption, const UpdateRecord::Image& sent) const;

    const int id;
    const ListedPort port;
    const juce::String label;
    juce::String openProblem; // why open() failed
    bool closed = false; // its closing line has been written

private:
    FirmwareBaseClass& image;
    MidiPorts transport { true, false };
    std::unique_ptr<UploadReport> report;
    bool reportBegun = false;
    juce::uint32 startTime = 0; // the millisecond counter when the upload was started
    std::unique_ptr<BasicSysexProtocolClass> protocol; // declared last: it goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalUpload)
};
