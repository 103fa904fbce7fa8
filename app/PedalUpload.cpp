/*
 * Carries one firmware image to one pedal and turns the state of that upload into text and into a
 * record. open() connects the transport to the port, start() creates the report and the upload
 * that runs on its own thread, progress() or lineInPlace() gives the text to show meanwhile, and
 * closing() and record() give the result. protocol is null until start(): the stopping, progress
 * and record methods allow for that, while outcome() and closing() need a started upload. The two
 * free functions at the end fill in a pedal's and the image's part of the record.
 */
#include "PedalUpload.h"
#include "core/Sha256.h"
#include "firmware/SysexImageCheck.h"
#include "transport/MidiService.h"

namespace
{
juce::String howFar (const BasicSysexProtocolClass::Tally& tally)
{
    return juce::String (tally.messagesSent) + " of " + juce::String (tally.messageCount) + " messages";
}

/** The status text of a failed upload without its "Update failed: ", which the result says. */
juce::String failureOf (const BasicSysexProtocolClass& protocol)
{
    // Cuts after the first ": " and no later one, so a reason with its own colon stays whole:
    // "Update failed: port: busy" gives "port: busy".
    const auto text = protocol.getProgressText();
    return text.startsWith ("Update failed: ") ? text.fromFirstOccurrenceOf (": ", false, false) : text;
}

juce::String interruptedAfter (const juce::String& interruption, const BasicSysexProtocolClass::Tally& tally)
{
    return tally.messagesSent == 0 ? interruption + " before anything was sent"
                                   : interruption + " after " + howFar (tally) + ", each sent whole";
}
} // namespace

PedalUpload::PedalUpload (int deviceId, const juce::MidiDeviceInfo& chosenDevice, FirmwareBaseClass& imageToSend)
    : id (deviceId),
      device (chosenDevice),
      label (labelFor (deviceId, chosenDevice.name)),
      image (imageToSend)
{
}

PedalUpload::~PedalUpload()
{
    protocol = nullptr; // ends the upload thread while the transport exists
}

juce::String PedalUpload::labelFor (int deviceId, const juce::String& portName)
{
    return juce::String (deviceId) + " " + portName.quoted();
}

// On failure the reason stays in openProblem, from which lineInPlace() and record() later explain
// why this pedal was not started.
bool PedalUpload::open()
{
    // The transport lists the ports afresh: the device's place in its list may differ from
    // the one the choice was made in, and the device may be gone.
    const auto at = transport.getOutputDevices().indexOf (device);

    if (at < 0)
    {
        openProblem = "The MIDI port " + device.name.quoted() + " " + MidiService::notConnected;
        return false;
    }

    // indexOf counts from 0, the transport's device numbers from 1: the first port listed is
    // device 1.
    transport.setOutputDevice (at + 1);

    if (!transport.IsConnected())
    {
        openProblem = transport.getOutputProblem();
        return false;
    }

    return true;
}

void PedalUpload::start (bool onTerminal, bool labelled)
{
    // Taken once and shared with the report, so that its times and the one in outcome() count from
    // the same instant.
    startTime = juce::Time::getMillisecondCounter();
    report = std::make_unique<UploadReport> (onTerminal, image.getFullSpeed() != 0, startTime,
                                             labelled ? label : juce::String());
    protocol = std::make_unique<BasicSysexProtocolClass> (&transport, &image);
    protocol->Upload();
}

// Only asks, and returns at once. Several uploads can thus be told to stop before stopAndWait()
// blocks on the first, and they end side by side instead of one after another.
void PedalUpload::stop()
{
    if (protocol != nullptr)
        protocol->signalThreadShouldExit();
}

void PedalUpload::stopAndWait()
{
    if (protocol == nullptr)
        return;

    protocol->signalThreadShouldExit();
    protocol->waitForThreadToExit (-1); // ends after the send under way: a message is never cut
}

juce::String PedalUpload::progress (juce::uint32 now, int terminalColumns)
{
    if (protocol == nullptr)
        return {};

    const auto tally = protocol->getTally();
    juce::String text;

    // The message count is 0 until the image has been checked, and until then there is nothing to
    // show. The first call after that returns the opening line and the first update together, both
    // from the same tally; reportBegun keeps the opening line from coming twice.
    if (!reportBegun && tally.messageCount > 0)
    {
        reportBegun = true;
        text << report->begin (image.getTitle(), device.name, tally);
    }

    if (!reportBegun)
        return text;

    // Each redraw fits the terminal as it is now: a resized window is followed at once.
    report->setTerminalColumns (terminalColumns);
    return text + report->update (tally, now);
}

juce::String PedalUpload::lineInPlace (juce::uint32 now, int columns)
{
    if (protocol == nullptr)
        return "not started: " + openProblem;

    const auto tally = protocol->getTally();
    const auto count = juce::String (tally.messagesSent) + "/" + juce::String (tally.messageCount) + " messages";

    // A running thread is dealt with first, as the tests below are about an upload that has ended.
    // One that ended neither completed nor failed was asked to stop, which is what the last return
    // says.
    if (protocol->isThreadRunning())
    {
        if (tally.messageCount == 0)
            return "starting";

        report->setTerminalColumns (columns);
        return report->terminalLine (tally, now);
    }

    if (protocol->hasCompleted())
        return "completed: " + count + " in " +
               UploadReport::formatSeconds ((juce::uint32) (protocol->getUploadEnd() - protocol->getUploadStart()));

    if (protocol->hasFailed())
        return "FAILED: " + failureOf (*protocol);

    return "interrupted after " + count;
}

// Completion wins over an interruption, and so does a failure. With "interrupted by SIGTERM" and 3
// of 120 messages sent, the text is "interrupted by SIGTERM after 3 of 120 messages, each sent
// whole; nothing more was sent"; with none sent it ends at "before anything was sent".
juce::String PedalUpload::outcome (const juce::String& interruption) const
{
    const auto tally = protocol->getTally();

    if (protocol->hasCompleted())
        return "Update completed: " + howFar (tally) + ", " + UploadReport::formatCount (tally.bytesSent) + " bytes in " +
               UploadReport::formatSeconds (juce::Time::getMillisecondCounter() - startTime);

    // An upload that failed before the stop signal came says why it failed.
    if (interruption.isNotEmpty() && !protocol->hasFailed())
        return interruptedAfter (interruption, tally) + (tally.messagesSent == 0 ? "" : "; nothing more was sent");

    return "error: " + protocol->getProgressText();
}

juce::String PedalUpload::closing (const juce::String& interruption) const
{
    return report->end (outcome (interruption));
}

UpdateRecord::Pedal PedalUpload::record (const juce::String& interruption, const UpdateRecord::Image& sent) const
{
    return pedalRecord (id, device, protocol.get(), openProblem, interruption, sent);
}

UpdateRecord::Pedal pedalRecord (int id, const juce::MidiDeviceInfo& device, const BasicSysexProtocolClass* protocol,
                                 const juce::String& notStartedReason, const juce::String& interruption,
                                 const UpdateRecord::Image& sent)
{
    UpdateRecord::Pedal pedal;
    pedal.id = id;
    pedal.port = device.name;
    pedal.identifier = device.identifier;

    // An upload without a start time counts as not started, just like a missing one. The totals
    // then come from the image instead of a tally, and the times and sent counts keep their
    // defaults.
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

    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (fileName).getFullPathName();
    // An unused file still means the built-in image: for "a.syx" with fileNotUsed set, builtIn is
    // true, file is empty and fileNotUsed holds the full path. For an empty name, path is merely
    // the working directory and goes into neither field.
    record.builtIn = fileName.isEmpty() || fileNotUsed;
    record.file = record.builtIn ? juce::String() : path;
    record.fileNotUsed = fileName.isNotEmpty() && fileNotUsed ? path : juce::String();

    if (image.getCodePtr() == nullptr)
        return record;

    const auto check = checkSysexImage (image.getCodePtr(), image.getSize());
    record.bytes = image.getSize();
    // An image that cannot be sent keeps its size and hash in the record but counts 0 messages,
    // with the reason in problem.
    record.messages = check.isSendable ? check.messageCount : 0;
    record.problem = check.problem;
    record.sha256 = sha256Hex (image.getCodePtr(), image.getSize());
    return record;
}
