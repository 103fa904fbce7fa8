#include "PortWait.h"
#include "MidiService.h"
#include "core/OutputPortChoice.h"

PortWait::~PortWait()
{
    stopTimer();
}

bool PortWait::portsThere (const CommandLineOptions& options)
{
    return chooseOutputPorts (options, MidiService::instance().getOutputNames()).problems.isEmpty();
}

juce::String PortWait::whatItWaitsFor (const CommandLineOptions& options)
{
    juce::StringArray ports;

    for (const auto& name : options.outputNames)
        ports.add ("the port " + name.quoted());

    for (const auto& id : options.outputIdsAsTyped)
        ports.add ("port " + id);

    for (const auto& text : options.outputAllTexts)
        ports.add ("a port whose name contains " + text.quoted());

    if (ports.isEmpty())
        ports.add ("port 1"); // the choice's own when the line names none

    return ports.joinIntoString (" and ");
}

void PortWait::start (const CommandLineOptions& options, std::function<void (bool)> onEnd)
{
    JUCE_ASSERT_MESSAGE_THREAD

    waitingFor = options;
    whenEnded = std::move (onEnd);
    deadline = juce::Time::getMillisecondCounter() + (juce::uint32) options.waitSeconds * 1000;
    startTimer (lookInterval);
}

void PortWait::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();
    whenEnded = nullptr;
}

void PortWait::timerCallback()
{
    const auto came = portsThere (waitingFor);

    // The counter wraps after 49 days; the difference stays right across the wrap.
    if (!came && (juce::int32) (deadline - juce::Time::getMillisecondCounter()) > 0)
        return;

    stopTimer();
    auto onEnd = std::move (whenEnded);
    whenEnded = nullptr;

    if (onEnd != nullptr)
        onEnd (came);
}
