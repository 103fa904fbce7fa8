#pragma once

#include <juce_core/juce_core.h>
#include <optional>

/** The options the application knows. */
enum class Option
{
    autoupdate,
    outputId,
    output,
    outputAll,
    noWindow,
    report,
    inputId,
    file,
    listPorts,
    help
};

/** How the reading finds an option. A name matches in any mix of upper and lower case. */
enum class OptionKind
{
    flag, // a whole word anywhere in the line
    number, // anywhere in the line, its integer after one blank
    portName, // a whole word before any --file, its name after it: one word, or in double quotes
    path, // a whole word before any --file, a path after it, read as a port name is
    restOfLine, // a whole word; all that follows its first occurrence is its value
    information, // an argument of its own before any --file, answered before the application starts
};

struct OptionDescription
{
    Option option;
    const char* name;
    const char* alias; // a second spelling, matched exactly as written, or ""
    const char* argument; // the placeholder --help shows for its value, or ""
    OptionKind kind;
    const char* description; // for --help, wrapped there
};

/** The one list of options, in the order --help shows them. The reading takes the names
    from it, --help its lines, and the tests their list. */
inline constexpr OptionDescription optionTable[] = {
    { Option::autoupdate, "--autoupdate", "", "", OptionKind::flag,
      "select the output port, send the built-in image at full speed and quit when the update has completed" },
    { Option::outputId, "--outputid", "", "<id>", OptionKind::number,
      "with --autoupdate: the output port's id as --list-ports shows it, a plain decimal number (default 1); given more than once, each names one more pedal, and all are updated at once without a window" },
    { Option::output, "--output", "", "<name>", OptionKind::portName,
      "with --autoupdate, in place of --outputid: the output port with this name, or else the only one whose name contains it, case ignored; quote a name with blanks; may be given more than once, as --outputid may" },
    { Option::outputAll, "--output-all", "", "<text>", OptionKind::portName,
      "with --autoupdate, in place of --output and --outputid: every output port whose name contains the text, case ignored, each a pedal of its own, all updated at once without a window" },
    { Option::noWindow, "--no-window", "", "", OptionKind::flag,
      "with --autoupdate: no window, also where there is a display; progress and errors go to standard error (the form without a display)" },
    { Option::report, "--report", "", "<path>", OptionKind::path,
      "with --autoupdate: when the run ends, write a record of it (the image, each pedal and how its update ended) to this JSON file; before --file" },
    { Option::inputId, "--inputid", "", "<id>", OptionKind::number, "accepted and ignored" },
    { Option::file, "--file", "", "<path>", OptionKind::restOfLine,
      "send this firmware file instead of the built-in image, at the normal pace; everything after --file is taken as the path, so it goes last" },
    { Option::listPorts, "--list-ports", "", "", OptionKind::information,
      "print the output ports as <id><TAB><name> and exit" },
    { Option::help, "--help", "-h", "", OptionKind::information, "print this help and exit" },
};

/** The table's entry for an option. */
const OptionDescription& describeOption (Option option);

/** The information option that the arguments (without the program's name) ask for: the
    first argument before any --file that is the name of one (case ignored) or its alias
    (exactly), or none. Pure. */
std::optional<Option> informationRequest (const juce::StringArray& arguments);

/** What the command line asks for. The reading keeps the updater's long-standing rules:
    options are found anywhere in the line with case ignored, and everything after
    "--file" is the file name, so "--file <path>" goes last. */
struct CommandLineOptions
{
    bool fileOption = false; // "--file" as a whole word
    juce::String fileName; // all that follows the first "--file", trimmed, without quotes around it
    bool autoupdate = false; // "--autoupdate" as a whole word
    int inputId = 0; // read under --autoupdate, never used
    int outputId = 1; // the output port's device id under --autoupdate, at least 1

    // Under --autoupdate, the port chosen by name: "--output <name>" as a whole word before
    // any --file, its name a single word or in double quotes. Names stay when ids change
    // with the order devices are plugged in.
    bool outputOption = false;
    juce::String outputName;
    bool outputIdGiven = false; // a "--outputid" word before any --file, so both ways name a port

    // Under --autoupdate, every pedal the line names, in the order given: the name after each
    // "--output" and the id after each "--outputid" (outputName and outputId are the first of
    // them), and the text after each "--output-all", which names every port that contains it.
    juce::StringArray outputNames;
    juce::Array<int> outputIds;
    juce::StringArray outputAllTexts;

    // Under --autoupdate, "--report <path>" before any --file: the file the record of the run
    // goes to, read as a port name is (one word, or in double quotes). Without --autoupdate,
    // reportOption alone says that the line asks for a record, which nothing would write.
    bool reportOption = false;
    juce::String reportPath;

    // Under --autoupdate, why the unattended start must not go ahead, naming the word as it
    // was typed; empty when nothing is wrong. Before any --file, a word that begins with "--"
    // and is no option ("--outptuid", "--outputid=3"), or an --outputid whose value is not a
    // plain decimal number ("0x2", "2x", " 2", none): the firmware would otherwise go to the
    // first port, which nobody picked.
    juce::String problem;

    bool noWindow = false; // "--no-window" as a whole word: the unattended update without a window
};

/** Reads the options from the command line as JUCE hands it to the application. Pure. */
CommandLineOptions readCommandLine (const juce::String& commandLine);

/** The fewest edits that turn one word into the other: a letter added, left out or changed,
    or two neighbouring letters swapped; case ignored. */
int editDistance (const juce::String& a, const juce::String& b);

/** Reads an integer as the options do: blanks, an optional sign, the digits up to the
    first other character; no digits give 0; values beyond int's range saturate. */
int readLeadingInteger (const juce::String& text);

/** The options, their order rule and the exit statuses, for --help. */
juce::String commandLineHelp();
