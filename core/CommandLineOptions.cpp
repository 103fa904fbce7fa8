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

/** The information option this argument is (its name in any case, or its alias exactly). */
std::optional<Option> informationOptionOf (const juce::String& argument)
{
    for (const auto& entry : optionTable)
        if (entry.kind == OptionKind::information &&
            (argument.equalsIgnoreCase (entry.name) || (entry.alias[0] != 0 && argument == entry.alias)))
            return entry.option;

    return std::nullopt;
}
} // namespace

std::optional<Option> informationRequest (const juce::StringArray& arguments)
{
    for (const auto& argument : arguments)
    {
        // The path after --file may be anything, "--help" included.
        if (isRestOfLine (argument))
            break;

        if (const auto option = informationOptionOf (argument))
            return option;
    }

    return std::nullopt;
}

juce::String whyNotAnswered (const juce::StringArray& arguments, Option request)
{
    const auto other = std::find_if (arguments.begin(), arguments.end(), [] (const juce::String& argument)
                                     { return !informationOptionOf (argument).has_value(); });

    if (other == arguments.end())
        return {};

    return juce::String (describeOption (request).name) + " is answered alone, and this command line has " +
           other->quoted() + " as well: give " + describeOption (request).name + " without the other arguments";
}

std::optional<int> readPlainNumber (const juce::String& text)
{
    if (text.isEmpty() || !text.containsOnly ("0123456789"))
        return std::nullopt;

    juce::int64 value = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        value = value * 10 + (*p - '0');

        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }

    return (int) value;
}

namespace
{
const OptionDescription* optionNamed (const juce::String& word)
{
    for (const auto& entry : optionTable)
        if (word.equalsIgnoreCase (entry.name) || (entry.alias[0] != 0 && word == entry.alias))
            return &entry;

    return nullptr;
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

/** "; did you mean --outputid?" for what the word's name most likely meant, or else the list
    of the options. */
juce::String likelyMeaning (const juce::String& name)
{
    const auto nearest = nearestOptions (name);

    if (nearest.isEmpty())
        return "; the options are " + allOptionNames();

    return "; did you mean " + nearest.joinIntoString (" or ") + "?";
}

/** Why a word that begins with "--" is no option, and what it may have meant. */
juce::String unknownOption (const juce::String& word)
{
    // "--outputid=3": the value goes after a blank; the name before the "=" is compared.
    const auto name = word.upToFirstOccurrenceOf ("=", false, false);
    const auto value = word.fromFirstOccurrenceOf ("=", false, false);
    const auto nearest = nearestOptions (name);
    auto problem = word.quoted() + " is not an option of Brellomat" + likelyMeaning (name);

    if (word.containsChar ('=') && nearest.size() == 1)
        problem << " A value follows its option after a blank: " << nearest[0]
                << (value.isEmpty() ? juce::String() : " " + value);

    return problem;
}

/** The hyphen and the dashes that a word processor, a web page or a keyboard layout puts
    where "--" was meant: ‐ ‑ ‒ – — ― − ﹣ －. */
bool isDash (juce::juce_wchar c)
{
    return c == '-' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xfe63 || c == 0xff0d;
}

/** The word without the dashes it begins with. */
juce::String withoutLeadingDashes (const juce::String& word)
{
    auto p = word.getCharPointer();

    while (!p.isEmpty() && isDash (*p))
        ++p;

    return juce::String (p);
}

/** Why words[i], before --file, is neither an option nor a value, and what it most likely
    meant. valueBefore is the option whose value words[i - 1] is, or null. */
juce::String notAnOption (const juce::StringArray& words, int i, const OptionDescription* valueBefore)
{
    const auto& word = words[i];

    if (word.startsWith ("--"))
        return unknownOption (word);

    const auto name = "--" + withoutLeadingDashes (word).upToFirstOccurrenceOf ("=", false, false);

    if (isDash (word[0]))
        return word.quoted() + " begins with a dash that is not \"--\"" + likelyMeaning (name);

    // After a value, a word is more likely a second value than a misspelt option.
    if (valueBefore == nullptr || optionNamed (name) != nullptr)
        return word.quoted() + " is not an option of Brellomat (an option begins with \"--\")" + likelyMeaning (name);

    const juce::String option (valueBefore->name);
    const auto problem = word.quoted() + " is a value too many: " + option + " takes one";

    if (valueBefore->kind == OptionKind::number)
        return problem + "; name each port with an option of its own: " + option + " " + words[i - 1] + " " + option +
               " " + word;

    if (valueBefore->kind == OptionKind::seconds)
        return problem;

    return problem + "; a value with blanks goes in double quotes: " + option + " " +
           (words[i - 1] + " " + word).quoted();
}

/** Why the option at words[i] has no value: it is the last word before --file, or the word
    after it is another option. */
juce::String missingValue (const juce::StringArray& words, int i)
{
    const auto& entry = *optionNamed (words[i]);
    juce::String what, how;

    switch (entry.kind)
    {
        case OptionKind::number:
            what = "an id";
            how = "give the port's id as a plain decimal number, as --list-ports prints it";
            break;
        case OptionKind::seconds:
            what = "a number of seconds";
            how = "give how long to wait for the ports, in whole seconds";
            break;
        case OptionKind::portName:
            what = entry.option == Option::outputAll ? "a text"
                   : entry.option == Option::serial  ? "a serial number"
                   : entry.option == Option::usbPort ? "a USB socket"
                                                     : "a name";
            how = entry.option == Option::outputAll ? "give the part of the ports' names after it"
                  : entry.option == Option::serial  ? "give the pedal's serial number after it, as --list-ports prints it"
                  : entry.option == Option::usbPort
                      ? "give the socket after it as --list-ports prints it after \"USB\", such as 1-4.2"
                      : "give the port's name after it, in double quotes if it has blanks";
            break;
        default:
            what = "a path";
            how = "give the file to write the report to, before --file";
            break;
    }

    const auto next = i + 1 < words.size() && words[i + 1].isNotEmpty()
                          ? " (" + words[i + 1].quoted() + " is an option)"
                          : juce::String();
    return words[i] + " without " + what + next + ": " + how;
}

/** The id after --outputid or --inputid, as typed. */
void readId (const juce::String& option, const juce::String& typed, CommandLineOptions& options)
{
    const auto id = readPlainNumber (typed);

    if (!id)
        options.problem = option + " " + typed.quoted() +
                          " is not a port id: give the port's id as a plain decimal number, as --list-ports prints it";
    else if (optionNamed (option)->option == Option::inputId)
        options.inputId = *id;
    else
    {
        // Ids count from 1: an id of 0 is read as the first port.
        options.outputIds.add (std::max (1, *id));
        options.outputIdsAsTyped.add (typed);
    }
}

/** The seconds after --wait, as typed; a second --wait is refused, as is a second --report. */
void readWait (const juce::String& option, const juce::String& typed, CommandLineOptions& options)
{
    const auto seconds = readPlainNumber (typed);

    if (options.waitOption)
        options.problem = option + " is given more than once: give one time to wait";
    else if (!seconds || *seconds > maxWaitSeconds)
        options.problem = option + " " + typed.quoted() + " is not a number of seconds: give how long to wait as a plain " +
                          "decimal number, at most " + juce::String (maxWaitSeconds) + " (a day)";
    else
        options.waitSeconds = *seconds;

    options.waitOption = true;
}

/** Why the station cannot start with these pedals, or "": it names them by their names. */
juce::String whyNotWatch (const CommandLineOptions& options)
{
    if (options.outputIdGiven)
        return "--watch names its pedals by the names of their ports, not by --outputid, whose ids change as pedals "
               "come and go: use --output-all <text>";

    if (options.outputNames.isEmpty() && options.outputAllTexts.isEmpty() && options.serials.isEmpty() &&
        options.usbSockets.isEmpty())
        return "--watch needs the pedals' port names: add --output-all <text>, the part of the names they share";

    if (options.waitOption)
        return "--wait is not for --watch, which waits for pedals until it is stopped: leave --wait out";

    return {};
}

/** Under --autoupdate: every word before --file, each an option or the value of the option
    before it. Sets the pedals and the report, or the problem with the first word that is
    wrong; the firmware never goes to a port the user did not pick. */
void readWordsBeforeTheFile (const juce::StringArray& words, CommandLineOptions& options)
{
    const OptionDescription* valueBefore = nullptr;

    for (int i = 0; i < words.size() && options.problem.isEmpty(); ++i)
    {
        const auto& word = words[i];
        const auto* entry = optionNamed (word);

        if (entry == nullptr)
        {
            options.problem = notAnOption (words, i, valueBefore);
            break;
        }

        valueBefore = nullptr;

        if (!takesValue (entry->kind))
            continue;

        // A missing value is read as empty too, so that the port choice says the same.
        const auto missing = i + 1 >= words.size() || words[i + 1].isEmpty() || optionNamed (words[i + 1]) != nullptr;
        const auto value = missing ? juce::String() : words[++i];
        valueBefore = entry;

        if (missing)
            options.problem = missingValue (words, i);

        if (entry->option == Option::outputId || entry->option == Option::inputId)
        {
            if (!missing)
                readId (word, value, options);
        }
        else if (entry->option == Option::output)
        {
            options.outputNames.add (value);
        }
        else if (entry->option == Option::outputAll)
        {
            options.outputAllTexts.add (value);
        }
        else if (entry->option == Option::serial)
        {
            options.serials.add (value);
        }
        else if (entry->option == Option::usbPort)
        {
            options.usbSockets.add (value);
        }
        else if (entry->option == Option::wait)
        {
            if (!missing)
                readWait (word, value, options);
        }
        else if (entry->option == Option::report)
        {
            // Two paths: neither is guessed at, and no record is written.
            if (options.reportOption && !missing)
                options.problem = word + " is given more than once: give one file for the report";

            options.reportPath = options.reportOption ? juce::String() : value;
            options.reportOption = true;
        }
    }

    options.outputIdGiven = !options.outputIds.isEmpty();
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

juce::StringArray argumentsOf (const juce::String& commandLine)
{
    juce::StringArray arguments;
    juce::String argument;
    bool inArgument = false, quoted = false;

    for (auto p = commandLine.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p == ' ' && !quoted)
        {
            if (inArgument)
                arguments.add (argument);

            argument.clear();
            inArgument = false;
            continue;
        }

        inArgument = true;

        if (*p == '"')
            quoted = !quoted;
        else
            argument += *p;
    }

    if (inArgument)
        arguments.add (argument);

    return arguments;
}

CommandLineOptions readArguments (const juce::StringArray& arguments)
{
    CommandLineOptions options;
    const auto isOption = [&] (const juce::String& argument, Option option)
    { return argument.equalsIgnoreCase (nameOf (option)); };

    juce::StringArray beforeFile;
    int i = 0;

    for (; i < arguments.size() && !isRestOfLine (arguments[i]); ++i)
        beforeFile.add (arguments[i]);

    // Everything after --file, options included, is the path: a path may hold blanks and
    // anything else, and "--file <path>" last is the form that scripts and the help give.
    options.fileOption = i < arguments.size();

    if (options.fileOption)
        options.fileName = arguments.joinIntoString (" ", i + 1);

    // Found anywhere, also among the words after --file (which the path holds as well): a line
    // that puts them there is an unattended update all the same.
    for (const auto& argument : arguments)
    {
        options.autoupdate = options.autoupdate || isOption (argument, Option::autoupdate);
        options.noWindow = options.noWindow || isOption (argument, Option::noWindow);
    }

    for (const auto& argument : beforeFile)
        options.watch = options.watch || isOption (argument, Option::watch);

    if (options.autoupdate)
    {
        readWordsBeforeTheFile (beforeFile, options);

        if (options.problem.isEmpty() && options.watch)
            options.problem = whyNotWatch (options);

        if (options.problem.isEmpty() && options.fileOption && options.fileName.isEmpty())
            options.problem = fileWithoutPath();
    }
    else
    {
        // Only an unattended update keeps a record: asked for without one, the application
        // says so rather than leave the user without it.
        for (const auto& argument : beforeFile)
        {
            options.reportOption = options.reportOption || isOption (argument, Option::report);
            options.waitOption = options.waitOption || isOption (argument, Option::wait);
        }
    }

    return options;
}

CommandLineOptions readCommandLine (const juce::String& commandLine)
{
    return readArguments (argumentsOf (commandLine));
}

juce::String fileWithoutPath()
{
    return "--file without a path: give the firmware file's path after it, last on the line";
}

namespace
{
/** How an option is written in the usage lines: "--outputid <id>...". */
juce::String usageOf (const OptionDescription& option)
{
    juce::String usage (option.name);

    if (option.argument[0] != 0)
        usage << " " << option.argument;

    return option.repeatable ? usage + "..." : usage;
}

juce::String inBrackets (const juce::StringArray& usages)
{
    juce::StringArray bracketed;

    for (const auto& usage : usages)
        bracketed.add ("[" + usage + "]");

    return bracketed.joinIntoString (" ");
}

/** The words joined with blanks into lines of at most `width` characters, the first after
    the heading, each further one after the indent. */
juce::String wrapped (const juce::String& heading, const juce::StringArray& words, int width,
                      const juce::String& indent)
{
    auto text = heading;
    juce::String line;

    for (const auto& word : words)
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            text << line << "\n" << indent;
            line.clear();
        }

        line << (line.isEmpty() ? "" : " ") << word;
    }

    return text + line;
}

/** The usage line cut before its groups in brackets, so that none is split. */
juce::StringArray usageGroups (const juce::String& usage)
{
    juce::StringArray groups;

    for (const auto& word : juce::StringArray::fromTokens (usage, " ", ""))
    {
        if (groups.isEmpty() || word.startsWithChar ('['))
            groups.add (word);
        else
            groups.getReference (groups.size() - 1) << " " << word;
    }

    return groups;
}
} // namespace

juce::StringArray usageLines()
{
    juce::String unattended;
    juce::StringArray pedals, withUnattended, anyForm, alone;

    for (const auto& option : optionTable)
    {
        switch (option.place)
        {
            case UsagePlace::unattended: unattended = usageOf (option); break;
            case UsagePlace::pedals: pedals.add (usageOf (option)); break;
            case UsagePlace::withUnattended: withUnattended.add (usageOf (option)); break;
            case UsagePlace::anyForm: anyForm.add (usageOf (option)); break;
            case UsagePlace::alone: alone.add (usageOf (option)); break;
        }
    }

    return { "Brellomat [" + unattended + " [" + pedals.joinIntoString (" | ") + "] " + inBrackets (withUnattended) +
                 "] " + inBrackets (anyForm),
             "Brellomat " + alone.joinIntoString (" | ") };
}

juce::String commandLineHelp()
{
    // The forms under "Usage: ", the first one's further lines indented as far as the
    // program's name reaches.
    const juce::String usage = "Usage: ";
    const auto usageIndent = juce::String::repeatedString (" ", usage.length());
    const auto forms = usageLines();
    const auto firstForm = usageGroups (forms[0]);
    const auto continuationIndent = usageIndent + juce::String::repeatedString (" ", firstForm[0].length());
    constexpr int usageWidth = 90, descriptionWidth = 72;
    const juce::String descriptionIndent = "      ";

    juce::String help;
    help << wrapped (usage, firstForm, usageWidth, continuationIndent) << "\n"
         << usageIndent << forms[1] << "\n\n"
         << "Updates the firmware of the Plinx pedal over USB-MIDI. Options are recognised in any\n"
         << "mix of upper and lower case, each an argument of its own; --file and its path go last.\n\n";

    for (const auto& option : optionTable)
    {
        help << "  " << option.name << (option.alias[0] != 0 ? juce::String (", ") + option.alias : juce::String())
             << (option.argument[0] != 0 ? juce::String (" ") + option.argument : juce::String()) << "\n"
             << wrapped (descriptionIndent, juce::StringArray::fromTokens (option.description, " ", ""),
                         descriptionWidth, descriptionIndent)
             << "\n";
    }

    help << "\nWithout a display, --autoupdate updates without a window: progress, alerts and errors\n"
         << "go to standard error, and an alert ends the update before anything is sent. Under\n"
         << "--autoupdate, every argument before --file must be an option or the value of the one\n"
         << "before it; anything else (a misspelt option, one dash or a typographic dash for two,\n"
         << "a value too many, an option where its value should be, an id that is not a plain\n"
         << "decimal number, a --file without a path) starts nothing: the port is never guessed.\n"
         << "Several pedals (more than one --output or --outputid, or --output-all) are updated at\n"
         << "once in the form without a window, each through its own port; a table at the end\n"
         << "says how each update ended. The window updates one pedal.\n"
         << "\nExit status: with --autoupdate, 0 only when the update completed with the image asked\n"
         << "for, on every pedal named; 2 when, in the window, it completed with the built-in image\n"
         << "because the --file file was not used (missing, not a regular file, unreadable, empty or\n"
         << "4 GiB or larger; an alert says which); 1 when the application ends otherwise (an error,\n"
         << "closed before completion, nothing sent, a pedal that failed or was never started, a\n"
         << "report that could not be written); without a window, 128 + the signal's number when\n"
         << "SIGINT, SIGTERM, SIGHUP or SIGQUIT stopped it after the message in progress (130, 143,\n"
         << "129, 131), also when the report could not be written then. Without --autoupdate, 0, or\n"
         << "1 when there is no display, another Brellomat of the user's runs, --no-window is\n"
         << "given or a --report is asked for.\n"
         << "--help, --version and --list-ports are answered alone and exit 0, or 1 when standard\n"
         << "output cannot be written or other arguments are given with them.\n";
    return help;
}
