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
    serial,
    usbPort,
    noWindow,
    watch,
    wait,
    report,
    inputId,
    file,
    listPorts,
    version,
    help
};

/** How the reading finds an option. A name matches in any mix of upper and lower case. */
enum class OptionKind
{
    flag, // an argument of its own
    number, // followed by its value: a plain decimal number that fits an int
    seconds, // followed by its value: a plain decimal number of seconds, at most maxWaitSeconds
    portName, // followed by its value: a port's name, or part of one
    path, // followed by its value: a path
    restOfLine, // every argument after it is its value, joined with blanks
    information, // an argument of its own before any --file, answered before the application starts
};

/** Whether an option of this kind takes the argument after it as its value. */
constexpr bool takesValue (OptionKind kind)
{
    return kind == OptionKind::number || kind == OptionKind::seconds || kind == OptionKind::portName ||
           kind == OptionKind::path;
}

/** Where an option stands in the usage lines of --help:
    Brellomat [<unattended> [<pedals> | …] [<withUnattended>]…] [<anyForm>]…
    Brellomat <alone> | … */
enum class UsagePlace
{
    unattended, // opens the unattended form, which holds the options that need it
    pedals, // under --autoupdate, one way of naming the pedals, in place of the others
    withUnattended, // under --autoupdate, optional
    anyForm, // optional in every form
    alone, // an information option, on a line of its own with the others
};

struct OptionDescription
{
    Option option;
    const char* name;
    const char* alias; // a second spelling, matched exactly as written, or ""
    const char* argument; // the placeholder --help shows for its value, or ""
    OptionKind kind;
    UsagePlace place;
    bool repeatable; // may be given more than once: "..." after it in the usage lines
    const char* description; // for --help, wrapped there
};

/** The one list of options, in the order --help shows them. The reading takes the names
    from it, --help its usage lines and its list of options, and the tests theirs. */
inline constexpr OptionDescription optionTable[] = {
    { Option::autoupdate, "--autoupdate", "", "", OptionKind::flag, UsagePlace::unattended, false,
      "select the output port, send the built-in image at full speed and quit when the update has completed" },
    { Option::outputId, "--outputid", "", "<id>", OptionKind::number, UsagePlace::pedals, true,
      "with --autoupdate: the output port's id as --list-ports shows it, a plain decimal number (default 1); given more than once, each names one more pedal, and all are updated at once without a window" },
    { Option::output, "--output", "", "<name>", OptionKind::portName, UsagePlace::pedals, true,
      "with --autoupdate, in place of --outputid: the output port with this name, or else the only one whose name contains it, case ignored; quote a name with blanks; may be given more than once, as --outputid may" },
    { Option::outputAll, "--output-all", "", "<text>", OptionKind::portName, UsagePlace::pedals, true,
      "with --autoupdate, in place of --output and --outputid: every output port whose name contains the text, case ignored, each a pedal of its own, all updated at once without a window" },
    { Option::serial, "--serial", "", "<serial>", OptionKind::portName, UsagePlace::pedals, true,
      "with --autoupdate, in place of --outputid: the output port of the USB device with this serial number, as --list-ports shows it, case ignored; tells two pedals of one model apart; may be given more than once, and beside --output" },
    { Option::usbPort, "--usb-port", "", "<socket>", OptionKind::portName, UsagePlace::pedals, true,
      "with --autoupdate, in place of --outputid: the output port of the USB device plugged into this socket, as --list-ports shows it after \"USB\" (\"1-4.2\": bus 1, port 4, then port 2 of the hub there); for a pedal without a serial number, or a station's fixed socket; may be given more than once, and beside --output" },
    { Option::noWindow, "--no-window", "", "", OptionKind::flag, UsagePlace::withUnattended, false,
      "with --autoupdate: no window, also where there is a display; progress and errors go to standard error (the form without a display)" },
    { Option::watch, "--watch", "", "", OptionKind::flag, UsagePlace::withUnattended, false,
      "with --autoupdate and --output-all or --output, without a window: a station that updates each pedal whose port comes (plugged in, or there as it starts) and whose name contains the text, once each time it is plugged in, until a stop signal (Ctrl+C) ends it with a table of every pedal" },
    { Option::wait, "--wait", "", "<seconds>", OptionKind::seconds, UsagePlace::withUnattended, false,
      "with --autoupdate: wait up to this many seconds (a plain decimal number, at most a day) for the ports the line names to be there, then update; when they are not there in time, nothing is sent" },
    { Option::report, "--report", "", "<path>", OptionKind::path, UsagePlace::withUnattended, false,
      "with --autoupdate: when the run ends, write a record of it (the image, each pedal and how its update ended) to this JSON file; before --file" },
    { Option::inputId, "--inputid", "", "<id>", OptionKind::number, UsagePlace::anyForm, false,
      "accepted and ignored" },
    { Option::file, "--file", "", "<path>", OptionKind::restOfLine, UsagePlace::anyForm, false,
      "send this firmware file instead of the built-in image, at the normal pace; everything after --file is taken as the path, so it goes last" },
    { Option::listPorts, "--list-ports", "", "", OptionKind::information, UsagePlace::alone, false,
      "print the output ports as <id><TAB><name>, then where the system knows them the USB socket, the serial number and the vendor and product ids, tab-separated, and exit" },
    { Option::version, "--version", "", "", OptionKind::information, UsagePlace::alone, false,
      "print the version of Brellomat and of its built-in image and exit" },
    { Option::help, "--help", "-h", "", OptionKind::information, UsagePlace::alone, false, "print this help and exit" },
};

/** The table's entry for an option. */
const OptionDescription& describeOption (Option option);

/** The information option that the arguments (without the program's name) ask for: the
    first argument before any --file that is the name of one (case ignored) or its alias
    (exactly), or none. Pure. */
std::optional<Option> informationRequest (const juce::StringArray& arguments);

/** Why the information the arguments ask for is not given, or "": an information option is
    answered alone, and one among the words of an update (--autoupdate --output x --list-ports)
    is taken for the slip it is rather than answered with status 0, which would read as the
    update done. Pure. */
juce::String whyNotAnswered (const juce::StringArray& arguments, Option request);

/** What the command line asks for. Options are matched in any mix of case, each an argument
    of its own, in any order; everything after "--file" is the file's path, so "--file <path>"
    goes last. Under --autoupdate each argument before --file must be an option or the value
    of the one before it, or the start is refused (problem). */
struct CommandLineOptions
{
    bool fileOption = false; // an argument "--file"
    juce::String fileName; // the arguments after the first "--file", joined with blanks
    bool autoupdate = false; // an argument "--autoupdate", anywhere
    int inputId = 0; // read under --autoupdate, never used
    int outputId = 1; // the output port's device id under --autoupdate, at least 1

    // Under --autoupdate, the port chosen by name: the argument after "--output". Names stay
    // when ids change with the order devices are plugged in.
    bool outputOption = false;
    juce::String outputName;
    bool outputIdGiven = false; // an "--outputid" before any --file, so both ways name a port

    // Under --autoupdate, every pedal the line names, in the order given: the name after each
    // "--output" and the id after each "--outputid" (outputName and outputId are the first of
    // them; outputIdsAsTyped holds each id as it was typed, for messages), and the text after
    // each "--output-all", which names every port that contains it.
    juce::StringArray outputNames;
    juce::Array<int> outputIds;
    juce::StringArray outputIdsAsTyped;
    juce::StringArray outputAllTexts;

    // Under --autoupdate, pedals named by what they are: the serial number after each
    // "--serial" and the USB socket after each "--usb-port", in the order given.
    juce::StringArray serials;
    juce::StringArray usbSockets;

    // Under --autoupdate, the argument after "--report", before any --file: the file the
    // record of the run goes to. Without --autoupdate, reportOption alone says that the line
    // asks for a record, which nothing would write.
    bool reportOption = false;
    juce::String reportPath;

    // Under --autoupdate, why the unattended start must not go ahead, naming the argument as
    // it was typed and what it most likely meant; empty when nothing is wrong. Before --file
    // each argument must be an option ("--outptuid", "-outputid", "—outputid", "outputid"
    // are not), or the value right after one that takes a value ("--outputid 2 3": "3" is a
    // value too many); a value is never another option ("--report --outputid 3"), an id is a
    // plain decimal number that fits an int ("0x2", "+2", "-1", none are not), and --file is
    // followed by a path. Otherwise the firmware could go to a port nobody picked.
    juce::String problem;

    bool noWindow = false; // an argument "--no-window", anywhere: the unattended update without a window

    // Under --autoupdate, the seconds after "--wait": how long the start waits for the ports
    // the line names (0: it looks once). Without --autoupdate, waitOption alone says that the
    // line asks for a wait, which nothing would do.
    bool waitOption = false;
    int waitSeconds = 0;

    // An argument "--watch" before any --file: the station, which updates each pedal as it
    // comes, without a window. Under --autoupdate it names its pedals by --output-all or
    // --output (every port whose name contains the text), never by --outputid; without
    // --autoupdate it is only seen, so that the application can refuse it.
    bool watch = false;
};

/** The longest wait --wait takes: a day. */
constexpr int maxWaitSeconds = 24 * 60 * 60;

/** Reads the options from the application's arguments, without the program's name (argv on
    Linux, the parsed argument list on Windows). Pure. */
CommandLineOptions readArguments (const juce::StringArray& arguments);

/** A command line written as one string, cut into the arguments a shell would give: at
    blanks, a run in double quotes one argument without its quotes, "" an empty argument.
    For lines written in code; the application reads its arguments as they came. Pure. */
juce::StringArray argumentsOf (const juce::String& commandLine);

/** readArguments (argumentsOf (commandLine)). */
CommandLineOptions readCommandLine (const juce::String& commandLine);

/** What a --file with nothing after it is told: the path is missing. */
juce::String fileWithoutPath();

/** The fewest edits that turn one word into the other: a letter added, left out or changed,
    or two neighbouring letters swapped; case ignored. */
int editDistance (const juce::String& a, const juce::String& b);

/** The value of a plain decimal number that fits an int ("0", "12", "007"), or none for
    anything else ("", "+2", "-1", "0x2", " 2", "99999999999"). */
std::optional<int> readPlainNumber (const juce::String& text);

/** The forms of the command line, one a line, made from the option table: the unattended
    update or the window, then the information options. --help, the README and the user's
    guide show them. */
juce::StringArray usageLines();

/** The usage lines, the options, their order rule and the exit statuses, for --help. */
juce::String commandLineHelp();
