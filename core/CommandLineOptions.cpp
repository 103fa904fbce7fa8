#include "CommandLineOptions.h"

#include <algorithm>
#include <limits>
#include <vector>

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
/** The arguments as JUCE joined them: separated by blanks, one that holds a blank wrapped in
    double quotes (kept on the word here). The blanks of an empty argument are skipped. */
juce::StringArray wordsOf (const juce::String& line)
{
    juce::StringArray words;
    juce::String word;
    bool quoted = false;

    for (auto p = line.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p == ' ' && !quoted)
        {
            if (word.isNotEmpty())
                words.add (word);

            word.clear();
            continue;
        }

        if (*p == '"')
            quoted = !quoted;

        word += *p;
    }

    if (word.isNotEmpty())
        words.add (word);

    return words;
}

/** The argument as it was typed, without the quotes JUCE wrapped it in. */
juce::String unwrapped (const juce::String& word)
{
    if (word.length() >= 2 && word.startsWithChar ('"') && word.endsWithChar ('"'))
        return word.substring (1, word.length() - 1);

    return word;
}

const OptionDescription* optionNamed (const juce::String& word)
{
    for (const auto& entry : optionTable)
        if (word.equalsIgnoreCase (entry.name) || (entry.alias[0] != 0 && word == entry.alias))
            return &entry;

    return nullptr;
}

/** An optional sign and decimal digits, nothing else: "2", "0", "-1", "+3". */
bool isPlainDecimalNumber (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.containsOnly ("0123456789");
}

/** The options the word most likely meant: those fewest edits away (a letter added, left
    out, changed, or two neighbours swapped; case ignored), and only when that is at most
    half the letters of the option's name after "--". */
juce::StringArray nearestOptions (const juce::String& word)
{
    juce::StringArray nearest;
    int best = std::numeric_limits<int>::max();

    for (const auto& entry : optionTable)
    {
        const juce::String name (entry.name);
        const auto distance = editDistance (word, name);

        if (distance > (name.length() - 2) / 2 || distance > best)
            continue;

        if (distance < best)
            nearest.clear();

        best = distance;
        nearest.add (name);
    }

    return nearest;
}

juce::String allOptionNames()
{
    juce::StringArray names;

    for (const auto& entry : optionTable)
        names.add (entry.name);

    return names.joinIntoString (", ");
}

/** Why a word that begins with "--" is no option, and what it may have meant. */
juce::String unknownOption (const juce::String& word)
{
    // "--outputid=3": the value goes after a blank; the name before the "=" is compared.
    const auto name = word.upToFirstOccurrenceOf ("=", false, false);
    const auto value = word.fromFirstOccurrenceOf ("=", false, false);
    const auto nearest = nearestOptions (name);
    auto problem = word.quoted() + " is not an option of Brellomat";

    if (nearest.isEmpty())
        return problem + "; the options are " + allOptionNames();

    problem << "; did you mean " << nearest.joinIntoString (" or ") << "?";

    if (word.containsChar ('=') && nearest.size() == 1)
        problem << " A value follows its option after a blank: " << nearest[0]
                << (value.isEmpty() ? juce::String() : " " + value);

    return problem;
}

/** The value after an option word: the next argument, without the quotes JUCE wrapped it
    in, whatever it holds (a port name or a path is never taken for an option); "" when the
    option is the last word. Moves i past it. */
juce::String valueAfter (const juce::StringArray& words, int& i)
{
    return i + 1 < words.size() ? unwrapped (words[++i]) : juce::String();
}

/** The pedals the words name, the report's path, and what the unattended start must not go
    ahead with: the firmware never goes to a port the user did not pick. The words are read
    in order and the first problem is the one told. */
void readWordsBeforeTheFile (const juce::String& beforeFile, CommandLineOptions& options)
{
    const auto words = wordsOf (beforeFile);
    const auto howToGiveIt = "give the port's id as a plain decimal number, as --list-ports prints it";

    for (int i = 0; i < words.size() && options.problem.isEmpty(); ++i)
    {
        const auto word = unwrapped (words[i]);
        const auto* entry = optionNamed (word);

        if (entry == nullptr)
        {
            if (word.startsWith ("--"))
                options.problem = unknownOption (word);

            continue;
        }

        if (entry->option == Option::output)
        {
            options.outputNames.add (valueAfter (words, i));
        }
        else if (entry->option == Option::outputAll)
        {
            options.outputAllTexts.add (valueAfter (words, i));
        }
        else if (entry->option == Option::report)
        {
            const auto path = valueAfter (words, i);

            // Two paths: neither is guessed at, and no record is written.
            if (options.reportOption)
                options.problem = word + " is given more than once: give one file for the report";
            else if (path.isEmpty())
                options.problem = word + " without a path: give the file to write the report to, before --file";

            options.reportPath = options.reportOption ? juce::String() : path;
            options.reportOption = true;
        }
        else if (entry->option == Option::outputId)
        {
            if (i + 1 >= words.size())
            {
                options.problem = word + " without an id: " + howToGiveIt;
            }
            else if (const auto value = unwrapped (words[++i]); !isPlainDecimalNumber (value))
            {
                options.problem = word + " " + value.quoted() + " is not a port id: " + howToGiveIt;
            }
            else
            {
                // 0 and negative numbers choose the first port, as they always have.
                options.outputIds.add (std::max (1, readLeadingInteger (value)));
            }

            options.outputIdGiven = true;
        }
    }

    options.outputOption = !options.outputNames.isEmpty();
    options.outputName = options.outputNames[0];

    if (!options.outputIds.isEmpty())
        options.outputId = options.outputIds.getFirst();
}
} // namespace

int editDistance (const juce::String& a, const juce::String& b)
{
    const auto x = a.toLowerCase();
    const auto y = b.toLowerCase();
    const auto n = x.length(), m = y.length();
    std::vector<std::vector<int>> d ((size_t) n + 1, std::vector<int> ((size_t) m + 1));

    for (int i = 0; i <= n; ++i)
        d[(size_t) i][0] = i;

    for (int j = 0; j <= m; ++j)
        d[0][(size_t) j] = j;

    for (int i = 1; i <= n; ++i)
    {
        for (int j = 1; j <= m; ++j)
        {
            const auto ui = (size_t) i, uj = (size_t) j;
            const auto change = x[i - 1] == y[j - 1] ? 0 : 1;
            d[ui][uj] = std::min ({ d[ui - 1][uj] + 1, d[ui][uj - 1] + 1, d[ui - 1][uj - 1] + change });

            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[ui][uj] = std::min (d[ui][uj], d[ui - 2][uj - 2] + 1);
        }
    }

    return d[(size_t) n][(size_t) m];
}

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

    // Never inside the file name, and never the start of "--outputid".
    const auto beforeFile = options.fileOption ? commandLine.upToFirstOccurrenceOf (file, false, true) : commandLine;

    if (options.autoupdate)
    {
        // A number follows its option after one blank, which the search takes as part of the name.
        const auto inputId = nameOf (Option::inputId) + " ";
        options.inputId = readLeadingInteger (commandLine.fromFirstOccurrenceOf (inputId, false, true));
        readWordsBeforeTheFile (beforeFile, options);
    }
    else
    {
        // Only an unattended update keeps a record: asked for without one, the application
        // says so rather than leave the user without it.
        options.reportOption = beforeFile.containsWholeWordIgnoreCase (nameOf (Option::report));
    }

    options.noWindow = commandLine.containsWholeWordIgnoreCase (nameOf (Option::noWindow));
    return options;
}

juce::String commandLineHelp()
{
    juce::String help;
    help << "Usage: Brellomat [--autoupdate [--outputid <id>... | --output <name>... | --output-all <text>...]\n"
         << "                [--no-window] [--report <path>]] [--inputid <id>] [--file <path>]\n"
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
         << "go to standard error, and an alert ends the update before anything is sent. Under\n"
         << "--autoupdate, a word before --file that begins with -- and is no option, or an\n"
         << "--outputid without a plain decimal number, starts nothing: the port is never guessed.\n"
         << "Several pedals (more than one --output or --outputid, or --output-all) are updated at\n"
         << "once in the form without a window, each through its own port; a table at the end\n"
         << "says how each update ended. The window updates one pedal.\n"
         << "\nExit status: with --autoupdate, 0 only when the update completed with the image asked\n"
         << "for, on every pedal named; 2 when, in the window, it completed with the built-in image\n"
         << "because the --file file was not used (missing, not a regular file, unreadable, empty or\n"
         << "4 GiB or larger; an alert says which); 1 when the application ends otherwise (an error,\n"
         << "closed before completion, nothing sent, a pedal that failed or was never started, a\n"
         << "report that could not be written); without a window, 128 + the signal's number when\n"
         << "SIGINT, SIGTERM or SIGHUP stopped it after the message in progress (130, 143, 129).\n"
         << "Without --autoupdate, 0, or 1 when there is no display or a --report is asked for.\n"
         << "--help and --list-ports exit 0.\n";
    return help;
}
