#include "Application.h"
#include "Platform.h"
#include "StopSignals.h"
#include "core/CommandLineOptions.h"
#include "transport/MidiService.h"

#include <cstdio>

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new Application();
}

namespace
{
int listOutputPorts()
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto names = MidiService::instance().getOutputNames();

    if (names.isEmpty())
        std::printf ("No MIDI output ports.\n");

    for (int k = 0; k < names.size(); ++k)
        std::printf ("%d\t%s\n", k + 1, names[k].toRawUTF8());

    // For a person only: a program reading the list gets the list alone.
    if (!names.isEmpty() && isTerminal (stdout))
        std::printf ("\nUpdate through one with: Brellomat --autoupdate --outputid <id>, or --output <name>\n");

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    keepStandardStreamsOpen();
    useTheParentsConsole();

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // Answered before the single-instance lock is taken, without a window or a display.
    const auto request = informationRequest (arguments);

    if (request == Option::help)
    {
        std::printf ("%s", commandLineHelp().toRawUTF8());
        return 0;
    }

    if (request == Option::listPorts)
        return listOutputPorts();

    StopSignalWatch::holdBackUntilWatched();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return runApplication (argc, argv);
}
