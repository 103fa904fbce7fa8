#include "Application.h"
#include "Platform.h"
#include "core/CommandLineOptions.h"
#include "core/RecordFile.h"
#include "firmware/ImageChoice.h"
#include "transport/MidiService.h"
#include "unattended/ReportLine.h"
#include "unattended/StopSignals.h"
#include "unattended/Terminal.h"

#include <cstdio>
#include <cstring>

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new Application();
}

namespace
{
/** Writes the answer to an information option to standard output; false, with a line on
    standard error, when it did not all get there (a full disk, a stream the process was
    started without): a script must not take a lost answer for an empty one. */
bool printAnswer (const juce::String& answer, bool outputWasOpen)
{
    const auto* bytes = answer.toRawUTF8();
    const auto size = std::strlen (bytes);

    if (outputWasOpen && std::fwrite (bytes, 1, size, stdout) == size && std::fflush (stdout) == 0 &&
        !std::ferror (stdout))
        return true;

    printErrorLine ("standard output could not be written; the answer is lost");
    return false;
}

juce::String outputPortList()
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto ports = MidiService::instance().listOutputs();
    juce::String list;

    if (ports.isEmpty())
        list << "No MIDI output ports.\n";

    // The id and the name first, as scripts cut them; then the unit, which tells twins apart.
    for (int k = 0; k < ports.size(); ++k)
        list << (k + 1) << "\t" << ports[k].device.name << "\t" << ports[k].usb.listingFields() << "\n";

    // For a person only: a program reading the list gets the list alone.
    if (!ports.isEmpty() && isTerminal (stdout))
        list << "\nUpdate through one with: Brellomat --autoupdate --outputid <id>, or --output <name>, "
                "or --serial <serial number>\n";

    return list;
}

/** The application's version and the title of the image it has built in, as its window shows it. */
juce::String versions()
{
    return juce::String ("Brellomat ") + BRELLOMAT_VERSION + "\nBuilt-in image: " + chooseImage ({}).image->getTitle() +
           "\n";
}

juce::String answerTo (Option request)
{
    switch (request)
    {
        case Option::listPorts: return outputPortList();
        case Option::version: return versions();
        default: return commandLineHelp();
    }
}
} // namespace

int main (int argc, char* argv[])
{
    const auto outputWasOpen = keepStandardStreamsOpen();
    useTheParentsConsole();

    if (!outputWasOpen)
        noteStandardOutputClosed();

    // Refused before anything reads them: neither an option nor a path can be guessed at.
    if (const auto position = firstArgumentNotText (argc, argv); position != 0)
    {
        printErrorLine ("error: argument " + juce::String (position) + " is not UTF-8 text; nothing started");
        return 1;
    }

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // Answered before the single-instance lock is taken, without a window or a display.
    if (const auto request = informationRequest (arguments))
    {
        if (const auto why = whyNotAnswered (arguments, *request); why.isNotEmpty())
        {
            printErrorLine ("error: " + why + "; nothing started");
            return 1;
        }

        return printAnswer (answerTo (*request), outputWasOpen) ? 0 : 1;
    }

    StopSignalWatch::holdBackUntilWatched();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return runApplication (argc, argv);
}
