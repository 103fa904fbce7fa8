#include "PedalUpload.h"
#include "PedalTable.h"
#include "RunRecord.h"
#include "transport/MidiService.h"

PedalUpload::PedalUpload (int deviceId, const ListedPort& chosenPort, FirmwareBaseClass& imageToSend)
    : id (deviceId),
      port (chosenPort),
      label (pedalLabel (deviceId, chosenPort.device.name, chosenPort.usb)),
      image (imageToSend)
{
}

PedalUpload::~PedalUpload()
{
    protocol = nullptr; // ends the upload thread while the transport exists
}

bool PedalUpload::open()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The transport lists the ports afresh: the port's place in its list may differ from
    // the one the choice was made in, and the port may be gone.
    if (!transport.openListedPort (port))
    {
        openProblem = transport.getOutputProblem();
        return false;
    }

    return true;
}

void PedalUpload::start (bool onTerminal, bool labelled)
{
    JUCE_ASSERT_MESSAGE_THREAD

    startTime = juce::Time::getMillisecondCounter();
    // Made before the protocol, since progress() and lineInPlace() take a non-null protocol as the
    // sign that the report can be used.
    report = std::make_unique<UploadReport> (onTerminal, image.getFullSpeed() != 0, startTime,
                                             labelled ? label : juce::String());
    protocol = std::make_unique<BasicSysexProtocolClass> (&transport, &image);
    protocol->Upload();
}

void PedalUpload::stop()
{
    if (protocol != nullptr)
        protocol->signalThreadShouldExit();
}

void PedalUpload::stopAndWait()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (protocol == nullptr)
        return;

    protocol->signalThreadShouldExit();
    protocol->waitForThreadToExit (-1); // ends after the send under way: a message is never cut
}

void PedalUpload::closePort()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isRunning() && transport.IsConnected())
        transport.setOutputDisconnected();
}

juce::String PedalUpload::progress (juce::uint32 now, int terminalColumns)
{
    if (protocol == nullptr)
        return {};

    const auto tally = protocol->getTally();
    juce::String text;

    if (!reportBegun && tally.messageCount > 0)
    {
        reportBegun = true;
        text << report->begin (image.getTitle(), describePort (port), tally);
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

    if (protocol->isThreadRunning())
    {
        if (tally.messageCount == 0)
            return "starting";

        report->setTerminalColumns (columns);
        return report->terminalLine (tally, now);
    }

    // The time comes from the protocol's own start and end, so it stays the same however often the
    // line is drawn again.
    if (protocol->hasCompleted())
        return "completed: " + count + " in " +
               UploadReport::formatSeconds ((juce::uint32) (protocol->getUploadEnd() - protocol->getUploadStart()));

    if (protocol->hasFailed())
        return "FAILED: " + failureOf (*protocol);

    // Neither completed nor failed, yet no longer running: the upload was stopped early.
    return "interrupted after " + count;
}

// Needs start() to have been called: protocol is used here without a null test. Completion is
// tested first, so a stop signal that comes after the upload has completed does not change the
// outcome.
juce::String PedalUpload::outcome (const juce::String& interruption) const
{
    const auto tally = protocol->getTally();

    if (protocol->hasCompleted())
        return "Update completed: " + howFar (tally) + ", " + UploadReport::formatCount (tally.bytesSent) + " bytes in " +
               UploadReport::formatSeconds (juce::Time::getMillisecondCounter() - startTime);

    // An upload that failed before the stop signal came says why it failed.
    if (interruption.isNotEmpty() && !protocol->hasFailed())
        return interruptedAfter (interruption, tally) + (tally.messagesSent == 0 ? "" : "; nothing more was sent");

    // Reached by a failure, with or without a stop signal, and by an end that has neither
    // completion nor interruption to name.
    return "error: " + protocol->getProgressText();
}

juce::String PedalUpload::closing (const juce::String& interruption) const
{
    return report->end (outcome (interruption));
}

UpdateRecord::Pedal PedalUpload::record (const juce::String& interruption, const UpdateRecord::Image& sent) const
{
    return pedalRecord (id, port, protocol.get(), openProblem, interruption, sent);
}
