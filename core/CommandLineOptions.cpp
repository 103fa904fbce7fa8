#include "CommandLineOptions.h"

#include <limits>

const OptionDescription& describeOption (Option option)
{
    for (const auto& entry : optionTable)
        if (entry.option == option)
            return entry;

    jassertfalse; // every Option has its row
    return optionTable[0];
}

namespace
{
juce::String nameOf (Option option)
{
    return describeOption (option).name;
}

bool isRestOfLine (const juce::String& argument)
{
    for (const auto& entry : optionTable)
        if (entry.kind == OptionKind::restOfLine && argument.equalsIgnoreCase (entry.name))
            return true;

    return false;
}
} // namespace

std::optional<Option> informationRequest (const juce::StringArray& arguments)
{
    for (const auto& argument : arguments)
    {
        // The path after --file may be anything, "--help" included.
        if (isRestOfLine (argument))
            break;

        for (const auto& entry : optionTable)
            if (entry.kind == OptionKind::information &&
                (argument.equalsIgnoreCase (entry.name) || (entry.alias[0] != 0 && argument == entry.alias)))
                return entry.option;
    }

    return std::nullopt;
}

int readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (*p - '0'));

    if (negative)
        return (int) -value;

    return (int) std::min (value, (juce::int64) std::numeric_limits<int>::max());
}

namespace
{
/** The port name that begins the text: up to the next blank, or in double quotes, as JUCE
    quotes an argument that holds a blank when it joins the command line. */
juce::String readPortName (const juce::String& text)
{
    const auto rest = text.trimStart();

    if (rest.startsWithChar ('"'))
        return rest.substring (1).upToFirstOccurrenceOf ("\"", false, false);

    return rest.upToFirstOccurrenceOf (" ", false, false);
}
} // namespace

CommandLineOptions readCommandLine (const juce::String& commandLine)
{
    CommandLineOptions options;

    // Each option is searched for in the whole line, not read argument by argument, on purpose:
    // command lines written for the updater over the years, options in any order, keep their meaning.
    const auto file = nameOf (Option::file);
    options.fileOption = commandLine.containsWholeWordIgnoreCase (file);

    if (options.fileOption)
    {
        // Deliberately the rest of the line, options included: a path may hold blanks and anything
        // else, and "--file <path>" last is the form that scripts and the help give.
        options.fileName = commandLine.fromFirstOccurrenceOf (file, false, true).trim();

        // JUCE joins the arguments with blanks and wraps one that holds a blank in double
        // quotes: a pair around the whole name is that wrapping, not part of the path.
        if (options.fileName.length() >= 2 && options.fileName.startsWithChar ('"') &&
            options.fileName.endsWithChar ('"'))
            options.fileName = options.fileName.substring (1, options.fileName.length() - 1);
    }

    options.autoupdate = commandLine.containsWholeWordIgnoreCase (nameOf (Option::autoupdate));

    if (options.autoupdate)
    {
        // A number follows its option after one blank, which the search takes as part of the name.
        const auto inputId = nameOf (Option::inputId) + " ";
        const auto outputId = nameOf (Option::outputId) + " ";
        options.inputId = readLeadingInteger (commandLine.fromFirstOccurrenceOf (inputId, false, true));
        options.outputId = std::max (1, readLeadingInteger (commandLine.fromFirstOccurrenceOf (outputId, false, true)));
        options.outputIdGiven = commandLine.containsIgnoreCase (outputId);

        // Never inside the file name, and never the start of "--outputid".
        const auto beforeFile =
            options.fileOption ? commandLine.upToFirstOccurrenceOf (file, false, true) : commandLine;
        const auto output = nameOf (Option::output);
        const auto at = beforeFile.indexOfWholeWordIgnoreCase (output);
        options.outputOption = at >= 0;

        if (options.outputOption)
            options.outputName = readPortName (beforeFile.substring (at + output.length()));
    }

    options.noWindow = commandLine.containsWholeWordIgnoreCase (nameOf (Option::noWindow));
    return options;
}

juce::String commandLineHelp()
{
    juce::String help;
    help << "Usage: Brellomat [--autoupdate [--outputid <id> | --output <name>] [--no-window]]\n"
         << "                [--inputid <id>] [--file <path>]\n"
         << "       Brellomat --list-ports | --help\n\n"
         << "Updates the firmware of the Plinx pedal over USB-MIDI. Options are recognised in any\n"
         << "mix of upper and lower case; --file and its path go last.\n\n";

    for (const auto& option : optionTable)
    {
        help << "  " << option.name << (option.alias[0] != 0 ? juce::String (", ") + option.alias : juce::String())
             << (option.argument[0] != 0 ? juce::String (" ") + option.argument : juce::String());
        juce::String line;

        for (const auto& word : juce::StringArray::fromTokens (option.description, " ", ""))
        {
            if (line.length() + word.length() > 72)
            {
                help << "\n     " << line;
                line.clear();
            }

            line << " " << word;
        }

        help << "\n     " << line << "\n";
    }

    help << "\nWithout a display, --autoupdate updates without a window: progress, alerts and errors\n"
         << "go to standard error, and an alert ends the update before anything is sent.\n"
         << "\nExit status: with --autoupdate, 0 only when the update completed with the image asked\n"
         << "for; 2 when, in the window, it completed with the built-in image because the --file\n"
         << "file was not used (missing, not a regular file, unreadable, empty or 4 GiB or larger;\n"
         << "an alert says which); 1 when the application ends otherwise (an error, closed before\n"
         << "completion, nothing sent); without a window, 128 + the signal's number when SIGINT,\n"
         << "SIGTERM or SIGHUP stopped it after the message in progress (130, 143, 129). Without\n"
         << "--autoupdate, 0, or 1 when there is no display. --help and --list-ports exit 0.\n";
    return help;
}
