/*
 * Turns the text of a command line into CommandLineOptions and builds the help text.
 * readCommandLine finds options by name in the joined line, whatever their case, and passes the
 * text after an id option to readLeadingInteger. commandLineHelp works from the table of
 * descriptions, which the parsing does not consult, so an option added to one needs adding to the
 * other by hand.
 */
#include "CommandLineOptions.h"

#include <limits>

namespace
{
struct OptionDescription
{
    const char* name;
    const char* argument;
    const char* description;
};

// The one list of options, for --help.
const OptionDescription optionDescriptions[] = {
    { "--autoupdate", "",
      "select the output port, send the built-in image at full speed and quit when the update has completed" },
    { "--outputid", "<id>", "with --autoupdate: the output port's id as --list-ports shows it (default 1)" },
    { "--inputid", "<id>", "accepted and ignored" },
    { "--file", "<path>",
      "send this firmware file instead of the built-in image, at the normal pace; everything after --file is taken as the path, so it goes last" },
    { "--list-ports", "", "print the output ports as <id><TAB><name> and exit" },
    { "--help, -h", "", "print this help and exit" },
};
} // namespace

// Skips blanks, takes one optional sign, then digits up to the first other character: "12abc"
// gives 12, "-7" gives -7, and text without a leading number gives 0.
int readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;
    // One above the largest int, which is the magnitude of the smallest. Clamping at each digit
    // keeps the next value * 10 + 9 well inside 64 bits however many digits follow.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (limit, value * 10 + (*p - '0'));

    // The digits of -9999999999 have stopped at 2147483648, so the result is -2147483648, which an
    // int holds. Without the sign they need the second clamp below, to 2147483647.
    if (negative)
        return (int) -value;

    return (int) std::min (value, (juce::int64) std::numeric_limits<int>::max());
}

CommandLineOptions readCommandLine (const juce::String& commandLine)
{
    CommandLineOptions options;

    options.fileOption = commandLine.containsWholeWordIgnoreCase ("--file");

    if (options.fileOption)
    {
        options.fileName = commandLine.fromFirstOccurrenceOf ("--file", false, true).trim();

        // JUCE joins the arguments with blanks and wraps one that holds a blank in double
        // quotes: a pair around the whole name is that wrapping, not part of the path.
        if (options.fileName.length() >= 2 && options.fileName.startsWithChar ('"') &&
            options.fileName.endsWithChar ('"'))
            options.fileName = options.fileName.substring (1, options.fileName.length() - 1);
    }

    options.autoupdate = commandLine.containsWholeWordIgnoreCase ("--autoupdate");

    if (options.autoupdate)
    {
        // A missing option leaves empty text, which reads as 0. The input id keeps that 0, while
        // an output id below 1 is raised to 1, the default; --outputid 3 gives 3.
        options.inputId = readLeadingInteger (commandLine.fromFirstOccurrenceOf ("--inputid ", false, true));
        options.outputId =
            std::max (1, readLeadingInteger (commandLine.fromFirstOccurrenceOf ("--outputid ", false, true)));
    }

    return options;
}

juce::String commandLineHelp()
{
    juce::String help;
    help << "Usage: Brellomat [--autoupdate] [--outputid <id>] [--inputid <id>] [--file <path>]\n"
         << "       Brellomat --list-ports | --help\n\n"
         << "Updates the firmware of the Plinx pedal over USB-MIDI. Options are recognised in any\n"
         << "mix of upper and lower case; --file and its path go last.\n\n";

    for (const auto& option : optionDescriptions)
    {
        help << "  " << option.name
             << (option.argument[0] != 0 ? juce::String (" ") + option.argument : juce::String());
        juce::String line;

        for (const auto& word : juce::StringArray::fromTokens (option.description, " ", ""))
        {
            // The sum leaves out the blank put before each word, so a line can reach 73
            // characters, or 78 with its indent of five.
            if (line.length() + word.length() > 72)
            {
                help << "\n     " << line;
                line.clear();
            }

            line << " " << word;
        }

        help << "\n     " << line << "\n";
    }

    help << "\nExit status: with --autoupdate, 0 only when the update completed with the image asked\n"
         << "for; 2 when it completed with the built-in image because the --file file was not used\n"
         << "(missing, not a regular file, unreadable, empty or 4 GiB or larger; an alert says which);\n"
         << "1 when the application ends otherwise (closed before completion, nothing sent).\n"
         << "Without --autoupdate, 0. --help and --list-ports exit 0.\n";
    return help;
}
