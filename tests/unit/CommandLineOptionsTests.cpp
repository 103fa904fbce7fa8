#include "core/CommandLineOptions.h"

#include <gtest/gtest.h>
#include <set>

TEST (CommandLineOptions, ReadsTheLineAsTheUpdaterAlwaysHas)
{
    struct Case
    {
        const char* commandLine;
        bool fileOption;
        const char* fileName;
        bool autoupdate;
        int outputId; // when not refused
        bool refused = false; // the unattended start must not go ahead (the cases below)
    };

    const Case cases[] = {
        { "", false, "", false, 1 },
        { "--autoupdate --outputid 2", false, "", true, 2 },
        { "--AutoUpdate --OUTPUTID 3 --FiLe fw.syx", true, "fw.syx", true, 3 },
        { "--autoupdatex --outputid 2", false, "", false, 1 }, // followed by a letter
        { "--autoupdate2 --outputid 2", false, "", false, 1 }, // followed by a digit
        { "--autoupdate= --outputid 2", false, "", true, 2, true }, // followed by neither: found, and refused
        { "x--autoupdate", false, "", false, 1 },
        { "--autoupdate --outputid 0", false, "", true, 1 },
        { "--autoupdate --outputid -3", false, "", true, 1 },
        { "--autoupdate --outputid abc", false, "", true, 1, true },
        { "--autoupdate --outputid2", false, "", true, 1, true }, // no blank before the value
        { "--autoupdate", false, "", true, 1 },
        { "--autoupdate --outputid 2x", false, "", true, 1, true },
        { "--autoupdate --outputid    4", false, "", true, 4 },
        { "--autoupdate --outputid +2", false, "", true, 2 },
        { "--autoupdate --outputid 4294967298", false, "", true, 2147483647 }, // never wraps to a small id
        { "--outputid 2", false, "", false, 1 }, // no effect without --autoupdate
        { "--autoupdate --inputid 5", false, "", true, 1 },
        { "--file fw.syx --autoupdate", true, "fw.syx --autoupdate", true, 1 },
        { "--autoupdate --outputid 2 --file /tmp/fw.rev2.syx", true, "/tmp/fw.rev2.syx", true, 2 },
        { "--file", true, "", false, 1 },
        { "--file   ", true, "", false, 1 },
        // A path with blanks arrives in double quotes; only a pair around the whole name goes.
        { "--file \"/tmp/my fw.syx\"", true, "/tmp/my fw.syx", false, 1 },
        { "--autoupdate --file   \"/tmp/my fw.syx\"  ", true, "/tmp/my fw.syx", true, 1 },
        { "--file \" /tmp/my fw.syx \"", true, " /tmp/my fw.syx ", false, 1 }, // blanks inside the quotes stay
        { "--file \"\"/tmp/my fw.syx\"\"", true, "\"/tmp/my fw.syx\"", false, 1 }, // one pair only
        { "--file \"/tmp/my \"best\" fw.syx\"", true, "/tmp/my \"best\" fw.syx", false, 1 },
        { "--file \"/tmp/my fw.syx\" --autoupdate", true, "\"/tmp/my fw.syx\" --autoupdate", true, 1 },
        { "--file \"/tmp/my fw.syx", true, "\"/tmp/my fw.syx", false, 1 },
        { "--file /tmp/fw.syx\"", true, "/tmp/fw.syx\"", false, 1 },
        { "--file \"", true, "\"", false, 1 },
        { "--file \"\"", true, "", false, 1 },
        { "--file '/tmp/my fw.syx'", true, "'/tmp/my fw.syx'", false, 1 }, // JUCE quotes with double quotes
        { "--filex a --file b.syx", true, "x a --file b.syx", false, 1 }, // first occurrence inside a longer word
        { "--filex a", false, "", false, 1 },
    };

    for (const auto& c : cases)
    {
        const auto options = readCommandLine (c.commandLine);
        EXPECT_EQ (options.fileOption, c.fileOption) << c.commandLine;
        EXPECT_EQ (options.fileName, c.fileName) << c.commandLine;
        EXPECT_EQ (options.autoupdate, c.autoupdate) << c.commandLine;
        EXPECT_EQ (options.problem.isNotEmpty(), c.refused) << c.commandLine << ": " << options.problem;

        if (!c.refused)
        {
            EXPECT_EQ (options.outputId, c.outputId) << c.commandLine;
        }
    }
}

TEST (CommandLineOptions, RefusesAWordThatIsNoOptionAndAnIdThatIsNotAPlainNumber)
{
    const juce::String howToGiveIt =
        " is not a port id: give the port's id as a plain decimal number, as --list-ports prints it";

    struct Case
    {
        const char* commandLine; // as JUCE joins the arguments
        juce::String problem; // empty: the start goes ahead
        int outputId = 1; // when it does
    };

    const Case cases[] = {
        { "--autoupdate --outptuid 3", "\"--outptuid\" is not an option of Brellomat; did you mean --outputid?" },
        { "--autoupdate --outputid=3",
          "\"--outputid=3\" is not an option of Brellomat; did you mean --outputid? A value follows its option after a blank: --outputid 3" },
        { "--AUTOUPDATE --Output=plinx",
          "\"--Output=plinx\" is not an option of Brellomat; did you mean --output? A value follows its option after a blank: --output plinx" },
        { "--autoupdate --nowindow", "\"--nowindow\" is not an option of Brellomat; did you mean --no-window?" },
        { "--autoupdate --outputid2", "\"--outputid2\" is not an option of Brellomat; did you mean --outputid?" },
        { "--autoupdate \"--outputid 2\"",
          "\"--outputid 2\" is not an option of Brellomat; did you mean --outputid?" }, // one argument
        { "--autoupdate --verbose",
          "\"--verbose\" is not an option of Brellomat; the options are --autoupdate, --outputid, --output, --output-all, --no-window, --report, --inputid, --file, --list-ports, --help" },
        { "--autoupdate --outputid 0x2", "--outputid \"0x2\"" + howToGiveIt },
        { "--autoupdate --outputid \" 2\"", "--outputid \" 2\"" + howToGiveIt }, // a blank in the argument
        { "--autoupdate --outputid 2x", "--outputid \"2x\"" + howToGiveIt },
        { "--autoupdate --outputid --no-window", "--outputid \"--no-window\"" + howToGiveIt },
        { "--autoupdate --OutputID",
          "--OutputID without an id: give the port's id as a plain decimal number, as --list-ports prints it" },
        { "--autoupdate --outptuid 3 --outputid 0x2",
          "\"--outptuid\" is not an option of Brellomat; did you mean --outputid?" }, // the first
        // What goes ahead.
        { "--autoupdate --outputid 0", "" },
        { "--autoupdate --outputid -1", "" },
        { "--autoupdate --outputid +3", "", 3 },
        { "--autoupdate --outputid 12", "", 12 },
        { "--autoupdate", "" },
        { "--autoupdate --output \"--odd port\"", "" }, // a port name is never taken for an option
        { "--autoupdate --outputid 2 --file /tmp/--verbose x.syx", "", 2 }, // the path is not read
        { "--autoupdate --file fw.syx --outptuid 3", "" },
        { "--outptuid 3 --outputid=2", "" }, // without --autoupdate nothing starts anyway
    };

    for (const auto& c : cases)
    {
        const auto options = readCommandLine (c.commandLine);
        EXPECT_EQ (options.problem, c.problem) << c.commandLine;

        if (c.problem.isEmpty())
        {
            EXPECT_EQ (options.outputId, c.outputId) << c.commandLine;
        }
    }
}

TEST (CommandLineOptions, CountsTheEditsBetweenTwoWords)
{
    struct Case
    {
        const char *a, *b;
        int edits;
    };

    const Case cases[] = {
        { "--outputid", "--outputid", 0 },  { "--OUTPUTID", "--outputid", 0 },
        { "--outptuid", "--outputid", 1 },  { "--outputid2", "--outputid", 1 },
        { "--nowindow", "--no-window", 1 }, { "", "abc", 3 },
        { "kitten", "sitting", 3 },         { "ab", "ba", 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (editDistance (c.a, c.b), c.edits) << c.a << " " << c.b;
        EXPECT_EQ (editDistance (c.b, c.a), c.edits) << c.b << " " << c.a;
    }
}

TEST (CommandLineOptions, ReadsThePortName)
{
    struct Case
    {
        const char* commandLine;
        bool outputOption;
        const char* outputName;
        bool outputIdGiven;
    };

    const Case cases[] = {
        { "--autoupdate --output Plinx", true, "Plinx", false },
        { "--AUTOUPDATE --OUTPUT plinx", true, "plinx", false },
        { "--autoupdate --output \"Virtual Out 2\"", true, "Virtual Out 2", false }, // as JUCE quotes it
        { "--autoupdate --output    Out --outputid 2", true, "Out", true },
        { "--autoupdate --outputid 2", false, "", true }, // never the start of --outputid
        { "--autoupdate --outputid 2 --output Out", true, "Out", true },
        { "--autoupdate --output", true, "", false }, // no name: nothing to choose by
        { "--autoupdate --output --file fw.syx", true, "", false },
        { "--autoupdate --file /tmp/--output x.syx", false, "", false }, // part of the file name
        { "--autoupdate --output Out --file \"/tmp/--outputid 5.syx\"", true, "Out", false }, // so is this
        { "--autoupdate --outputx Out", false, "", false },
        { "--output Plinx", false, "", false }, // no effect without --autoupdate
    };

    for (const auto& c : cases)
    {
        const auto options = readCommandLine (c.commandLine);
        EXPECT_EQ (options.outputOption, c.outputOption) << c.commandLine;
        EXPECT_EQ (options.outputName, c.outputName) << c.commandLine;
        EXPECT_EQ (options.outputIdGiven, c.outputIdGiven) << c.commandLine;
    }
}

TEST (CommandLineOptions, ReadsTheFormWithoutAWindow)
{
    const std::pair<const char*, bool> cases[] = {
        { "--autoupdate --no-window", true },
        { "--NO-WINDOW --autoupdate --output Plinx", true },
        { "--no-window", true }, // read without --autoupdate too, so that it can be refused
        { "--autoupdate --no-windows", false },
        { "--autoupdate --no-window2", false },
        { "--autoupdate", false },
        { "--autoupdate --file fw.syx --no-window", true }, // found anywhere, as --autoupdate is
    };

    for (const auto& [commandLine, noWindow] : cases)
        EXPECT_EQ (readCommandLine (commandLine).noWindow, noWindow) << commandLine;
}

TEST (CommandLineOptions, ReadsLeadingIntegers)
{
    struct Case
    {
        const char* text;
        int value;
    };

    const Case cases[] = { { "", 0 },
                           { "7", 7 },
                           { "  12", 12 },
                           { "-4", -4 },
                           { "+9", 9 },
                           { "3x", 3 },
                           { "x3", 0 },
                           { "- 3", 0 },
                           { "\t5 6", 5 },
                           { "2147483647", 2147483647 },
                           { "99999999999", 2147483647 },
                           { "-99999999999", -2147483647 - 1 } };

    for (const auto& c : cases)
        EXPECT_EQ (readLeadingInteger (c.text), c.value) << "\"" << c.text << "\"";
}

TEST (CommandLineOptions, HelpNamesEveryOptionAndTheRules)
{
    const auto help = commandLineHelp();

    // Each option heads a line of its own: "  --help, -h", "  --outputid <id>".
    for (const auto& option : optionTable)
    {
        juce::String heading ("\n  " + juce::String (option.name));

        if (option.alias[0] != 0)
            heading << ", " << option.alias;

        if (option.argument[0] != 0)
            heading << " " << option.argument;

        EXPECT_TRUE (help.contains (heading + "\n")) << heading;
    }

    EXPECT_TRUE (help.contains ("goes last"));
    EXPECT_TRUE (help.contains ("Exit status"));

    for (auto* status : { "0 only when", "2 when", "1 when" })
        EXPECT_TRUE (help.contains (status)) << status;
}

// Failures name the option rather than its number.
void PrintTo (Option option, std::ostream* os)
{
    *os << describeOption (option).name;
}

TEST (CommandLineOptions, FindsTheInformationRequest)
{
    using Request = std::optional<Option>;

    struct Case
    {
        juce::StringArray arguments;
        Request request;
    };

    const Case cases[] = {
        { {}, std::nullopt },
        { { "--help" }, Option::help },
        { { "-h" }, Option::help },
        { { "--HeLp" }, Option::help },
        { { "-H" }, std::nullopt }, // the alias only as written
        { { "--list-ports" }, Option::listPorts },
        { { "--LIST-PORTS" }, Option::listPorts },
        { { "--autoupdate", "--outputid", "2", "--help" }, Option::help }, // anywhere before --file
        { { "--list-ports", "--help" }, Option::listPorts }, // the first one wins
        { { "--help", "--list-ports" }, Option::help },
        { { "--help", "--file", "x" }, Option::help },
        { { "--file", "x", "--help" }, std::nullopt }, // part of the path
        { { "--FILE", "x", "--help" }, std::nullopt },
        { { "--file", "x", "-h" }, std::nullopt },
        { { "--file", "--list-ports" }, std::nullopt },
        { { "--file=x", "--help" }, Option::help }, // only --file as an argument of its own ends the search
        { { "--helpme" }, std::nullopt },
        { { "--output", "a --help" }, std::nullopt }, // inside an argument
        { { "--autoupdate" }, std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (informationRequest (c.arguments), c.request) << c.arguments.joinIntoString (" ");
}

TEST (CommandLineOptions, AnswersEveryInformationOptionOfTheTableAndNoOther)
{
    for (const auto& option : optionTable)
    {
        const auto expected =
            option.kind == OptionKind::information ? std::optional<Option> (option.option) : std::nullopt;
        const juce::String name (option.name);

        EXPECT_EQ (informationRequest ({ name }), expected) << name;
        EXPECT_EQ (informationRequest ({ name.toUpperCase() }), expected) << name;
        EXPECT_EQ (informationRequest ({ "--file", name }), std::nullopt) << name;

        if (option.alias[0] != 0)
        {
            EXPECT_EQ (informationRequest ({ option.alias }), expected) << option.alias;
        }
    }
}

// The user's guide's table of options is written by hand; this keeps it to the options there are.
TEST (CommandLineOptions, UserGuideListsExactlyTheTableOptions)
{
    const auto guide = juce::File (BRELLOMAT_USER_GUIDE).loadFileAsString();
    const auto section =
        guide.fromFirstOccurrenceOf ("\n## Command line\n", false, false).upToFirstOccurrenceOf ("\n#", false, false);
    ASSERT_TRUE (section.isNotEmpty()) << "no Command line section in " << BRELLOMAT_USER_GUIDE;

    // The first cell of each row: "`--outputid <id>`", "`--help`, `-h`".
    std::set<juce::String> inGuide;

    for (const auto& line : juce::StringArray::fromLines (section))
    {
        if (!line.startsWith ("| `"))
            continue;

        const auto cell = line.fromFirstOccurrenceOf ("|", false, false).upToFirstOccurrenceOf ("|", false, false);

        for (const auto& quoted : juce::StringArray::fromTokens (cell, ",", ""))
            inGuide.insert (quoted.trim().unquoted().removeCharacters ("`"));
    }

    std::set<juce::String> inTable;

    for (const auto& option : optionTable)
    {
        inTable.insert (juce::String (option.name) + (option.argument[0] != 0 ? " " : "") + option.argument);

        if (option.alias[0] != 0)
            inTable.insert (option.alias);
    }

    for (const auto& spelling : inTable)
        EXPECT_EQ (inGuide.count (spelling), 1u) << spelling << " is missing from the user's guide's table of options";

    for (const auto& spelling : inGuide)
        EXPECT_EQ (inTable.count (spelling), 1u)
            << spelling << " is in the user's guide's table of options but not in the program's";
}

TEST (CommandLineOptions, ReadsEveryPedalNamedAndTheReport)
{
    struct Case
    {
        const char* commandLine; // as JUCE joins the arguments
        juce::StringArray names;
        std::vector<int> ids;
        juce::StringArray allTexts;
        const char* reportPath; // nullptr: no --report
        const char* problem = "";
    };

    const Case cases[] = {
        { "--autoupdate --output A --output \"Virtual Out 2\"", { "A", "Virtual Out 2" }, {}, {}, nullptr },
        { "--autoupdate --outputid 3 --OUTPUTID 1 --outputid 0", {}, { 3, 1, 1 }, {}, nullptr },
        { "--autoupdate --output-all plinx", {}, {}, { "plinx" }, nullptr },
        { "--autoupdate --Output-All \"Plinx MIDI\" --output-all orb", {}, {}, { "Plinx MIDI", "orb" }, nullptr },
        { "--autoupdate --output-all", {}, {}, { "" }, nullptr }, // no text: the choice says so
        { "--autoupdate --output-all --output A", {}, {}, { "--output" }, nullptr }, // "A" is no option word
        { "--autoupdate --output A --report r.json --file fw.syx", { "A" }, {}, {}, "r.json" },
        { "--autoupdate --report \"/tmp/Plinx records/r.json\"", {}, {}, {}, "/tmp/Plinx records/r.json" },
        { "--autoupdate --report --output", {}, {}, {}, "--output" }, // a path is never taken for an option
        { "--autoupdate --file fw.syx --report r.json", {}, {}, {}, nullptr }, // part of the file's path
        { "--autoupdate --report", {}, {}, {}, "",
          "--report without a path: give the file to write the report to, before --file" },
        { "--autoupdate --report a.json --report b.json", {}, {}, {}, "", // no record at all
          "--report is given more than once: give one file for the report" },
        { "--autoupdate --outputid 2 --outputid 0x3", {}, { 2 }, {}, nullptr,
          "--outputid \"0x3\" is not a port id: give the port's id as a plain decimal number, as --list-ports "
          "prints it" },
        // Without --autoupdate the pedals have no effect, and a report is only seen, without
        // its path, so that the application can refuse it.
        { "--output A --output B --report r.json", {}, {}, {}, "" },
        { "--file fw.syx --report r.json", {}, {}, {}, nullptr }, // part of the file's path
    };

    for (const auto& c : cases)
    {
        const auto options = readCommandLine (c.commandLine);
        EXPECT_EQ (options.outputNames, c.names) << c.commandLine;
        EXPECT_EQ (std::vector<int> (options.outputIds.begin(), options.outputIds.end()), c.ids) << c.commandLine;
        EXPECT_EQ (options.outputAllTexts, c.allTexts) << c.commandLine;
        EXPECT_EQ (options.reportOption, c.reportPath != nullptr) << c.commandLine;
        EXPECT_EQ (options.reportPath, c.reportPath != nullptr ? c.reportPath : "") << c.commandLine;
        EXPECT_EQ (options.problem, c.problem) << c.commandLine;

        // The first of each is the one pedal the window and the one-pedal update read.
        EXPECT_EQ (options.outputOption, !c.names.isEmpty()) << c.commandLine;
        EXPECT_EQ (options.outputName, c.names[0]) << c.commandLine;
        EXPECT_EQ (options.outputId, c.ids.empty() ? 1 : c.ids.front()) << c.commandLine;
    }
}
