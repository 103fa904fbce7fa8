/*
 * Waits for a command line's output ports by listing them again at each change the watch reports,
 * while a timer keeps the deadline. Both paths meet in end(), which hands over the choice just
 * made. A set whenEnded is the sign that a wait is on.
 */
#include "PortWait.h"
#include "MidiService.h"

PortWait::~PortWait()
{
    stopTimer();
    watch = nullptr;
}

OutputPortsChoice PortWait::choiceNow (const CommandLineOptions& options)
{
    return chooseOutputPorts (options, MidiService::instance().listOutputs());
}

juce::String PortWait::whatItWaitsFor (const CommandLineOptions& options)
{
    juce::StringArray ports;

    for (const auto& name : options.outputNames)
        ports.add ("the port " + name.quoted());

    for (const auto& id : options.outputIdsAsTyped)
        ports.add ("port " + id);

    for (const auto& serial : options.serials)
        ports.add ("the port of serial number " + serial);

    for (const auto& socket : options.usbSockets)
        ports.add ("the port of USB socket " + socket);

    for (const auto& text : options.outputAllTexts)
        ports.add ("a port whose name contains " + text.quoted());

    if (ports.isEmpty())
        ports.add ("port 1"); // the choice's own when the line names none

    return ports.joinIntoString (" and ");
}

void PortWait::start (const CommandLineOptions& options, std::function<void (const OutputPortsChoice&)> onEnd)
{
    JUCE_ASSERT_MESSAGE_THREAD

    waitingFor = options;
    whenEnded = std::move (onEnd);
    // At least one millisecond: a wait of 0 seconds ends at the first timer call, one of 5 after
    // 5000 ms.
    startTimer (juce::jmax (1, options.waitSeconds * 1000));
    watch = std::make_unique<PortChangeWatch> (lookInterval,
                                               [this]
                                               {
                                                   // The watch outlives the end of the wait, so later
                                                   // port changes still arrive here and must do
                                                   // nothing.
                                                   if (!isWaiting())
                                                       return;

                                                   const auto choice = choiceNow (waitingFor);

                                                   // Reached both when the ports are all there and when
                                                   // a new port made the choice ambiguous.
                                                   if (!mayMend (choice))
                                                       end (choice);
                                               });
}

void PortWait::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();
    whenEnded = nullptr;
    watch = nullptr;
}

void PortWait::timerCallback()
{
    end (choiceNow (waitingFor));
}

void PortWait::end (const OutputPortsChoice& choice)
{
    // The watch stays until the next start or stop: this may be its own call.
    stopTimer();
    auto onEnd = std::move (whenEnded);
    // Cleared before the call, so isWaiting() is already false inside onEnd; a moved-from
    // std::function is not sure to be empty.
    whenEnded = nullptr;

    if (onEnd != nullptr)
        onEnd (choice);
}
