/*
 * Feeds command lines, as arrays of arguments, to the parser and its helper functions and compares
 * the answers with tables of expected values. The largest table goes through readArguments, which
 * returns the choices it read together with the text of a problem; smaller ones cover the number
 * reader, the line cutter, the edit distance and the request for information. Other tests walk
 * optionTable itself, so an option added there must also appear in the help text, in the usage
 * lines and in the user's guide before they pass. The cases share no state and can run in any
 * order. The README and the guide are read from disk, at paths set by macros.
 */
#include "core/CommandLineOptions.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
// Text beyond ASCII, as the arguments bring it.
juce::String utf8 (const char* text)
{
    // juce::String's constructor from a plain char pointer takes ASCII and asserts on bytes above
    // 127 in a debug build, so the long dashes and the full-width digit have to come through
    // fromUTF8.
    return juce::String::fromUTF8 (text);
}
} // namespace

// Under --autoupdate each argument before --file is an option or the value of the one before
// it, or nothing starts; the arguments as a shell hands them over.
TEST (CommandLineOptions, ReadsEachArgumentAsAnOptionAValueOrThePath)
{
    // The tail of a message when no option is close enough to suggest: "--verbose" gets this whole
    // list, whereas "--outptuid" gets "did you mean --outputid?" instead. The names and their
    // order must match the message letter for letter.
    const juce::String theOptions = "; the options are --autoupdate, --outputid, --output, --output-all, --serial, --usb-port, --no-window, "
                                    "--watch, --wait, --report, --inputid, --file, --list-ports, --version, --help";
    // Follows the option and the refused value in quotes, as in --outputid "0x2" is not a port id.
    // The rows for --inputid expect the same words.
    const juce::String notAnId =
        " is not a port id: give the port's id as a plain decimal number, as --list-ports prints it";

    // One command line and what reading it must give. Rows fill the fields by position and leave
    // out the tail, which then keeps its defaults; a row that sets a late field has to fill those
    // before it, so one with just a file writes {}, {}, {}, nullptr, "fw.syx" after the problem. A
    // new field belongs at the end, or the existing rows shift.
    struct Case
    {
        // Without the program's own name: the first element is the first argument after it.
        juce::StringArray arguments;
        juce::String problem; // empty: the start goes ahead with what follows
        // The ids as they are stored, not as typed: "007" is 7 and "0" becomes 1. Order and
        // repeats count, so 3, 1, 0 on the line is { 3, 1, 1 } here.
        std::vector<int> ids = {};
        // Values of --output, with their case and blanks as typed.
        juce::StringArray names = {};
        // Values of --output-all, kept apart from the names above because the two options fill
        // separate lists.
        juce::StringArray allTexts = {};
        // An empty text differs from nullptr: the option was seen, but no path was taken from it.
        const char* report = nullptr; // nullptr: no --report
        // An empty text means --file stood last on the line or had an empty path after it; nullptr
        // means it was not there.
        const char* file = nullptr; // nullptr: no --file
        // Zero is a real value, a wait that was asked for, so the mark for "not given" has to be
        // negative.
        int wait = -1; // -1: no --wait
        bool watch = false;
    };

    // Both limits of the text have a row: 86400 goes ahead and 86401 is refused with this message.
    // 99999999999, which does not fit an int, is refused in the same words.
    const juce::String notSeconds = " is not a number of seconds: give how long to wait as a plain decimal number, at "
                                    "most 86400 (a day)";

    // In a row with a problem, just the problem and the file are compared, so its other
    // expectations may stay at their defaults even if the line holds good options before the slip.
    // The file must still be given there: "--output", "--file", "fw.syx" is refused for the
    // missing name, yet the file option is expected to be read as "fw.syx".
    const Case cases[] = {
        // What goes ahead: options in any order and case, each value right after its option.
        { {}, "" },
        { { "--autoupdate" }, "" },
        { { "--autoupdate", "--outputid", "2" }, "", { 2 } },
        { { "--AutoUpdate", "--OUTPUTID", "3", "--FiLe", "fw.syx" }, "", { 3 }, {}, {}, nullptr, "fw.syx" },
        { { "--autoupdate", "--outputid", "0" }, "", { 1 } }, // the first port, as always
        { { "--autoupdate", "--outputid", "007" }, "", { 7 } },
        { { "--autoupdate", "--outputid", "2147483647" }, "", { 2147483647 } },
        { { "--autoupdate", "--outputid", "3", "--OUTPUTID", "1", "--outputid", "0" }, "", { 3, 1, 1 } },
        { { "--autoupdate", "--inputid", "5", "--no-window" }, "" },
        { { "--autoupdate", "--autoupdate" }, "" },
        { { "--AUTOUPDATE", "--OUTPUT", "plinx" }, "", {}, { "plinx" } },
        { { "--autoupdate", "--output", "A", "--output", "Virtual Out 2" }, "", {}, { "A", "Virtual Out 2" } },
        { { "--autoupdate", "--output", "--odd port" }, "", {}, { "--odd port" } }, // no option, so a name
        { { "--autoupdate", "--Output-All", "Plinx MIDI", "--output-all", "orb" },
          "", {}, {}, { "Plinx MIDI", "orb" } },
        { { "--autoupdate", "--output", "A", "--report", "r.json", "--file", "fw.syx" }, "", {}, { "A" }, {}, "r.json",
          "fw.syx" },
        { { "--autoupdate", "--report", "/tmp/Plinx records/r.json" }, "", {}, {}, {}, "/tmp/Plinx records/r.json" },
        { { "--autoupdate", "--output", "Plinx", "--WAIT", "30" }, "", {}, { "Plinx" }, {}, nullptr, nullptr, 30 },
        { { "--autoupdate", "--wait", "0", "--no-window" }, "", {}, {}, {}, nullptr, nullptr, 0 }, // it looks once
        { { "--autoupdate", "--wait", "86400" }, "", {}, {}, {}, nullptr, nullptr, 86400 },
        { { "--autoupdate", "--WATCH", "--output-all", "Plinx" }, "", {}, {}, { "Plinx" }, nullptr, nullptr, -1, true },
        { { "--autoupdate", "--output", "plinx", "--watch", "--report", "r.json" }, "", {}, { "plinx" }, {}, "r.json",
          nullptr, -1, true },
        // Everything after --file is its path, joined with blanks; nothing there is read.
        { { "--autoupdate", "--file", "/tmp/my fw.syx" }, "", {}, {}, {}, nullptr, "/tmp/my fw.syx" },
        { { "--autoupdate", "--file", "/tmp/my", "fw.syx" }, "", {}, {}, {}, nullptr, "/tmp/my fw.syx" },
        { { "--autoupdate", "--file", " fw.syx " }, "", {}, {}, {}, nullptr, " fw.syx " }, // as typed
        { { "--autoupdate", "--file", "\"fw.syx\"" }, "", {}, {}, {}, nullptr, "\"fw.syx\"" },
        { { "--autoupdate", "--outputid", "2", "--file", "/tmp/--verbose", "x.syx" }, "", { 2 }, {}, {}, nullptr,
          "/tmp/--verbose x.syx" },
        { { "--autoupdate", "--file", "fw.syx", "--outptuid", "3", "--report", "r" }, "", {}, {}, {}, nullptr,
          "fw.syx --outptuid 3 --report r" },
        { { "--file", "fw.syx", "--autoupdate" }, "", {}, {}, {}, nullptr, "fw.syx --autoupdate" }, // found anywhere

        // A misspelt option, or a dash that is not "--".
        { { "--autoupdate", "--outptuid", "3" },
          "\"--outptuid\" is not an option of Brellomat; did you mean --outputid?" },
        { { "--autoupdate", "--outputid=3" },
          "\"--outputid=3\" is not an option of Brellomat; did you mean --outputid? A value follows its option after a "
          "blank: --outputid 3" },
        { { "--AUTOUPDATE", "--Output=plinx" },
          "\"--Output=plinx\" is not an option of Brellomat; did you mean --output? A value follows its option after a "
          "blank: --output plinx" },
        { { "--autoupdate", "--nowindow" }, "\"--nowindow\" is not an option of Brellomat; did you mean --no-window?" },
        { { "--autoupdate", "--outputid 2" },
          "\"--outputid 2\" is not an option of Brellomat; did you mean --outputid?" },
        { { "--autoupdate", "--verbose" }, "\"--verbose\" is not an option of Brellomat" + theOptions },
        { { "--autoupdate", "-outputid", "3" },
          "\"-outputid\" begins with a dash that is not \"--\"; did you mean --outputid?" },
        { { "--autoupdate", utf8 ("—outputid"), "3" },
          utf8 ("\"—outputid\" begins with a dash that is not \"--\"; did you mean --outputid?") },
        { { "--autoupdate", utf8 ("–output"), "Virtual Out 3" },
          utf8 ("\"–output\" begins with a dash that is not \"--\"; did you mean --output?") },
        { { "--autoupdate", utf8 ("−output-all"), "Out" },
          utf8 ("\"−output-all\" begins with a dash that is not \"--\"; did you mean --output-all?") },
        { { "--autoupdate", utf8 ("‐‐no-window") },
          utf8 ("\"‐‐no-window\" begins with a dash that is not \"--\"; did you mean --no-window?") },
        { { "--autoupdate", "-v" }, "\"-v\" begins with a dash that is not \"--\"" + theOptions },
        { { "--autoupdate", "-x" }, "\"-x\" begins with a dash that is not \"--\"" + theOptions },
        { { "--autoupdate", "outputid", "3" },
          "\"outputid\" is not an option of Brellomat (an option begins with \"--\"); did you mean --outputid?" },
        { { "--autoupdate", "--output", "A", "outputid", "3" },
          "\"outputid\" is not an option of Brellomat (an option begins with \"--\"); did you mean --outputid?" },
        { { "--autoupdate", "foo" },
          "\"foo\" is not an option of Brellomat (an option begins with \"--\")" + theOptions },
        { { "--autoupdate", "" }, "\"\" is not an option of Brellomat (an option begins with \"--\")" + theOptions },
        { { "foo", "--autoupdate" },
          "\"foo\" is not an option of Brellomat (an option begins with \"--\")" + theOptions },

        // A value too many.
        { { "--autoupdate", "--outputid", "2", "3" },
          "\"3\" is a value too many: --outputid takes one; name each port with an option of its own: --outputid 2 "
          "--outputid 3" },
        { { "--autoupdate", "--output-all", "Out", "1" },
          "\"1\" is a value too many: --output-all takes one; a value with blanks goes in double quotes: --output-all "
          "\"Out 1\"" },
        { { "--autoupdate", "--output", "Virtual", "Out", "3" },
          "\"Out\" is a value too many: --output takes one; a value with blanks goes in double quotes: --output "
          "\"Virtual Out\"" },

        // A value that is missing: an option is never another's value.
        { { "--autoupdate", "--report", "--outputid", "3" },
          "--report without a path (\"--outputid\" is an option): give the file to write the report to, before "
          "--file" },
        { { "--autoupdate", "--report" },
          "--report without a path: give the file to write the report to, before --file" },
        { { "--autoupdate", "--report", "" },
          "--report without a path: give the file to write the report to, before --file" },
        { { "--autoupdate", "--OutputID" },
          "--OutputID without an id: give the port's id as a plain decimal number, as --list-ports prints it" },
        { { "--autoupdate", "--outputid", "--no-window" },
          "--outputid without an id (\"--no-window\" is an option): give the port's id as a plain decimal number, as "
          "--list-ports prints it" },
        { { "--autoupdate", "--output", "--file", "fw.syx" },
          "--output without a name: give the port's name after it, in double quotes if it has blanks", {}, {}, {},
          nullptr, "fw.syx" },
        { { "--autoupdate", "--output-all", "--autoupdate" },
          "--output-all without a text (\"--autoupdate\" is an option): give the part of the ports' names after it" },
        { { "--autoupdate", "--file" },
          "--file without a path: give the firmware file's path after it, last on the line",
          {}, {}, {}, nullptr, "" },
        { { "--autoupdate", "--file", "" },
          "--file without a path: give the firmware file's path after it, last on the line",
          {}, {}, {}, nullptr, "" },
        { { "--autoupdate", "--report", "a.json", "--report", "b.json" },
          "--report is given more than once: give one file for the report" },
        { { "--autoupdate", "--wait", "10", "--wait", "20" }, "--wait is given more than once: give one time to wait" },
        { { "--autoupdate", "--wait" },
          "--wait without a number of seconds: give how long to wait for the ports, in whole seconds" },
        { { "--autoupdate", "--wait", "--output", "A" },
          "--wait without a number of seconds (\"--output\" is an option): give how long to wait for the ports, in "
          "whole seconds" },
        { { "--autoupdate", "--wait", "5", "6" }, "\"6\" is a value too many: --wait takes one" },

        // A station names its pedals by name, and waits by itself.
        { { "--autoupdate", "--watch" },
          "--watch needs the pedals' port names: add --output-all <text>, the part of the names they share" },
        { { "--autoupdate", "--watch", "--outputid", "2" },
          "--watch names its pedals by the names of their ports, not by --outputid, whose ids change as pedals come "
          "and go: use --output-all <text>" },
        { { "--autoupdate", "--watch", "--output-all", "P", "--wait", "5" },
          "--wait is not for --watch, which waits for pedals until it is stopped: leave --wait out" },

        // A time to wait that is not a plain decimal number of seconds, or more than a day.
        { { "--autoupdate", "--wait", "1.5" }, "--wait \"1.5\"" + notSeconds },
        { { "--autoupdate", "--wait", "-1" }, "--wait \"-1\"" + notSeconds },
        { { "--autoupdate", "--wait", "30s" }, "--wait \"30s\"" + notSeconds },
        { { "--autoupdate", "--wait", "86401" }, "--wait \"86401\"" + notSeconds },
        { { "--autoupdate", "--wait", "99999999999" }, "--wait \"99999999999\"" + notSeconds },

        // An id that is not a plain decimal number that fits an int.
        { { "--autoupdate", "--outputid", "0x2" }, "--outputid \"0x2\"" + notAnId },
        { { "--autoupdate", "--outputid", "2x" }, "--outputid \"2x\"" + notAnId },
        { { "--autoupdate", "--outputid", " 2" }, "--outputid \" 2\"" + notAnId },
        { { "--autoupdate", "--outputid", "+2" }, "--outputid \"+2\"" + notAnId },
        { { "--autoupdate", "--outputid", "-1" }, "--outputid \"-1\"" + notAnId },
        { { "--autoupdate", "--outputid", "" }, // an empty argument: "$ID" with nothing in it
          "--outputid without an id: give the port's id as a plain decimal number, as --list-ports prints it" },
        { { "--autoupdate", "--output", "" },
          "--output without a name: give the port's name after it, in double quotes if it has blanks" },
        { { "--autoupdate", "--outputid", "2147483648" }, "--outputid \"2147483648\"" + notAnId },
        { { "--autoupdate", "--outputid", "99999999999999999999" }, "--outputid \"99999999999999999999\"" + notAnId },
        { { "--autoupdate", "--outputid", utf8 ("２") }, utf8 ("--outputid \"２\"") + notAnId }, // a full-width digit
        { { "--autoupdate", "--inputid", "x" }, "--inputid \"x\"" + notAnId },
        { { "--autoupdate", "--outputid", "2", "--outputid", "0x3" }, "--outputid \"0x3\"" + notAnId },
        { { "--autoupdate", "--outptuid", "3", "--outputid", "0x2" },
          "\"--outptuid\" is not an option of Brellomat; did you mean --outputid?" }, // the first is told

        // Without --autoupdate the window starts as before: the pedals have no effect, and a
        // report is only seen, without its path, so that the application can refuse it.
        { { "-outputid", "3", "foo" }, "" },
        { { "--outputid", "2", "--output", "A" }, "" },
        { { "--output", "A", "--report", "r.json" }, "", {}, {}, {}, "" },
        { { "--file", "fw.syx", "--report", "r.json" }, "", {}, {}, {}, nullptr, "fw.syx --report r.json" },
        { { "--file" }, "", {}, {}, {}, nullptr, "" }, // the image choice says the path is missing
        { { "--FILE", "a", "b" }, "", {}, {}, {}, nullptr, "a b" },
        { { "--filex", "a" }, "" },
        { { "--wait", "5" }, "" }, // seen, so that the application can refuse it
        { { "--watch", "--output-all", "P" }, "", {}, {}, {}, nullptr, nullptr, -1, true },
    };

    // EXPECT rather than ASSERT in the loop, so one wrong row does not hide the rows after it.
    for (const auto& c : cases)
    {
        // Joined with a bar instead of a blank, so that a failure shows where arguments end:
        // "/tmp/my fw.syx" as one argument reads differently from "/tmp/my|fw.syx" as two.
        const auto line = c.arguments.joinIntoString ("|");
        const auto options = readArguments (c.arguments);
        EXPECT_EQ (options.problem, c.problem) << line;
        // Checked before the rows with a problem are left, because the choice of file must be read
        // from a refused command line too.
        EXPECT_EQ (options.fileOption, c.file != nullptr) << line;
        EXPECT_EQ (options.fileName, c.file != nullptr ? c.file : "") << line;

        // What the other fields hold after a problem is left open; no caller can rely on them from
        // these tests.
        if (c.problem.isNotEmpty())
            continue;

        // Copied into a plain vector so that the ids compare element by element with the row's, in
        // order and with repeats.
        EXPECT_EQ (std::vector<int> (options.outputIds.begin(), options.outputIds.end()), c.ids) << line;
        EXPECT_EQ (options.outputNames, c.names) << line;
        EXPECT_EQ (options.outputAllTexts, c.allTexts) << line;
        // The option and its path are told apart: without --autoupdate, "--report", "r.json" must
        // set reportOption and leave reportPath empty, which the row writes as "".
        EXPECT_EQ (options.reportOption, c.report != nullptr) << line;
        EXPECT_EQ (options.reportPath, c.report != nullptr ? c.report : "") << line;
        // The second half covers a line without --autoupdate, where the option is seen but its
        // value is not taken: "--wait", "5" leaves the row's wait at -1 and still expects
        // waitOption to be set. contains() compares whole arguments and respects case, so such a
        // row must spell --wait in small letters.
        EXPECT_EQ (options.waitOption, c.wait >= 0 || (!options.autoupdate && c.arguments.contains ("--wait"))) << line;
        // No --wait and "--wait 0" both give 0 seconds here; waitOption is what separates them.
        // For a row's default of -1, max (0, -1) gives the expected 0.
        EXPECT_EQ (options.waitSeconds, std::max (0, c.wait)) << line;
        EXPECT_EQ (options.watch, c.watch) << line;

        // The first of each is the one pedal the window and the one-pedal update read.
        EXPECT_EQ (options.outputIdGiven, !c.ids.empty()) << line;
        // Without an id the port is 1. With several the first is taken, not the last: ids 3, 1, 1
        // give 3.
        EXPECT_EQ (options.outputId, c.ids.empty() ? 1 : c.ids.front()) << line;
        EXPECT_EQ (options.outputOption, !c.names.isEmpty()) << line;
        // Reading element 0 of an empty juce::StringArray is allowed and gives an empty string,
        // which is the expected name when there is none.
        EXPECT_EQ (options.outputName, c.names[0]) << line;
    }
}

// Digits and nothing else make a number: a sign, a blank on either side, a letter or an empty text
// gives no value. Leading zeros are allowed and do not make it octal, so "0012" is 12.
TEST (CommandLineOptions, ReadsPlainDecimalNumbers)
{
    // The optional keeps a real 0 apart from "not a number". The limit is tested on both sides,
    // 2147483647 and one more, and the row of twenty nines exceeds even an unsigned 64-bit
    // integer, so a reader that merely sums into a wider type and compares at the end would not
    // do.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "0", 0 },
        { "7", 7 },
        { "0012", 12 },
        { "2147483647", 2147483647 },
        { "2147483648", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "", std::nullopt },
        { "+9", std::nullopt },
        { "-4", std::nullopt },
        { " 5", std::nullopt },
        { "5 ", std::nullopt },
        { "3x", std::nullopt },
        { "0x2", std::nullopt },
    };

    // The text is printed in quotes because the blank in " 5" or "5 " is the point of those rows
    // and would be lost in the message.
    for (const auto& [text, value] : cases)
        EXPECT_EQ (readPlainNumber (text), value) << "\"" << text << "\"";
}

// The lines other tests write in code are cut as a shell would cut them.
TEST (CommandLineOptions, CutsALineIntoArguments)
{
    // Double quotes are dropped from the result but keep the blanks inside them, and they may open
    // in the middle of a word: a" b"c is the single argument "a bc". A quoted nothing is still an
    // argument, while blanks alone give none. A quote left open runs to the end of the line.
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "", {} },
        { "  ", {} },
        { "--autoupdate  --outputid 2", { "--autoupdate", "--outputid", "2" } },
        { "--output \"Virtual Out 2\" --file x", { "--output", "Virtual Out 2", "--file", "x" } },
        { "--output-all \"\"", { "--output-all", "" } },
        { "--output a\" b\"c", { "--output", "a bc" } },
        { "--file \"unclosed x", { "--file", "unclosed x" } },
    };

    // The expected arrays compare by count and order as well as by text, so an extra empty
    // argument from the double blank in the third row would fail.
    for (const auto& [line, arguments] : cases)
        EXPECT_EQ (argumentsOf (line), arguments) << line;
}

// The distance decides how near a misspelt word is to an option. Swapping two neighbouring letters
// counts as one edit, so "--outptuid" is 1 away from "--outputid"; counting replacements alone
// would make it 2. Case costs nothing.
TEST (CommandLineOptions, CountsTheEditsBetweenTwoWords)
{
    // Two words and the number of edits that turn one into the other.
    struct Case
    {
        const char *a, *b;
        int edits;
    };

    // "kitten" to "sitting" takes three: k to s, e to i, and a g added. Against an empty word the
    // distance is the other word's length, 3 for "abc".
    const Case cases[] = {
        { "--outputid", "--outputid", 0 },  { "--OUTPUTID", "--outputid", 0 },
        { "--outptuid", "--outputid", 1 },  { "--outputid2", "--outputid", 1 },
        { "--nowindow", "--no-window", 1 }, { "", "abc", 3 },
        { "kitten", "sitting", 3 },         { "ab", "ba", 1 },
    };

    // Each pair is measured in both directions, since the distance must not depend on which word
    // was typed and which is the option's name.
    for (const auto& c : cases)
    {
        EXPECT_EQ (editDistance (c.a, c.b), c.edits) << c.a << " " << c.b;
        EXPECT_EQ (editDistance (c.b, c.a), c.edits) << c.b << " " << c.a;
    }
}

// The flag is set by a whole argument in either case; longer words such as "--no-windows" must not
// set it by their beginning.
TEST (CommandLineOptions, ReadsTheFormWithoutAWindow)
{
    // In the last row the words after --file are its path, and still --no-window among them
    // counts. The flag is therefore looked for over the whole line, unlike the options that take a
    // value.
    const std::pair<juce::StringArray, bool> cases[] = {
        { { "--autoupdate", "--no-window" }, true },
        { { "--NO-WINDOW", "--autoupdate", "--output", "Plinx" }, true },
        { { "--no-window" }, true }, // read without --autoupdate too, so that it can be refused
        { { "--autoupdate", "--no-windows" }, false },
        { { "--autoupdate", "--no-window2" }, false },
        { { "--autoupdate" }, false },
        { { "--autoupdate", "--file", "fw.syx", "--no-window" }, true }, // found anywhere, as --autoupdate is
    };

    // Just the flag is compared, so a row may hold a line that would be refused for something
    // else, such as "--no-windows".
    for (const auto& [arguments, noWindow] : cases)
        EXPECT_EQ (readArguments (arguments).noWindow, noWindow) << arguments.joinIntoString (" ");
}

// Walks optionTable instead of a list of its own, so an option without a heading in the help text
// fails here as soon as it enters the table.
TEST (CommandLineOptions, HelpNamesEveryOptionAndTheRules)
{
    const auto help = commandLineHelp();

    // Each option heads a line of its own: "  --help, -h", "  --outputid <id>".
    for (const auto& option : optionTable)
    {
        // The line break and two blanks in front tie the name to the start of a line; a mention of
        // the option inside another's description does not count.
        juce::String heading ("\n  " + juce::String (option.name));

        // An option without an alias has an empty text there, not a null pointer: the first
        // character is read without a check. The same holds for the argument.
        if (option.alias[0] != 0)
            heading << ", " << option.alias;

        if (option.argument[0] != 0)
            heading << " " << option.argument;

        // The line break at the end means nothing may follow on the heading's line, so a heading
        // that has an extra argument or lacks its alias fails. For help the text looked for is "\n
        // --help, -h\n".
        EXPECT_TRUE (help.contains (heading + "\n")) << heading;
    }

    EXPECT_TRUE (help.contains ("goes last"));
    EXPECT_TRUE (help.contains ("Exit status"));

    // Short pieces are looked for rather than whole sentences, so the wording around them can
    // change without touching the test.
    for (auto* status : { "0 only when", "2 when", "1 when" })
        EXPECT_TRUE (help.contains (status)) << status;
}

namespace
{
/** The words of a text, whatever the blanks between them. */
juce::StringArray wordsOf (const juce::String& text)
{
    // The last parameter is the set of quote characters. It is empty so that quotes count as
    // ordinary characters and blanks between them split too.
    auto words = juce::StringArray::fromTokens (text, " ", "");
    // Two blanks in a row leave an empty token between them; without this step, differently
    // wrapped or indented texts would not compare equal.
    words.removeEmptyStrings();
    return words;
}

/** The forms of a command line as a page or --help writes them: each begins with the
    program's name, a line without it goes on the form above, and runs of blanks count as one. */
juce::StringArray formsIn (const juce::String& usage)
{
    // Filled in the order of the text; a line that continues a form changes the last entry instead
    // of adding one.
    juce::StringArray forms;

    for (const auto& line : juce::StringArray::fromLines (usage))
    {
        // Reduced to single blanks first, so the indentation of a continued line cannot hide the
        // program's name from the check below.
        const auto words = wordsOf (line).joinIntoString (" ");

        // An empty line adds nothing and does not close the form above it.
        if (words.isEmpty())
            continue;

        // The blank after the name keeps a longer word that begins the same way from starting a
        // form. A first line without the name becomes a form of its own: there is none above to
        // add it to, and getReference (-1) would be out of range. It then shows up as a difference
        // in the comparison.
        if (!words.startsWith ("Brellomat ") && !forms.isEmpty())
            forms.getReference (forms.size() - 1) << " " << words;
        else
            forms.add (words);
    }

    return forms;
}
} // namespace

// Two forms are expected: the first for starting the program, the second for the options that ask
// for information. Each option must stand once in its own form and not at all in the other, with
// its argument right after it.
TEST (CommandLineOptions, UsageLinesShowEveryOptionOnceInItsPlace)
{
    const auto forms = usageLines();
    // Stops the test on another count, because forms[0] and forms[1] are read below.
    ASSERT_EQ (forms.size(), 2);

    for (const auto& option : optionTable)
    {
        const juce::String name (option.name);
        // The index of the form the option belongs in: 1 for --help, --version and --list-ports, 0
        // for the rest.
        const auto itsForm = option.kind == OptionKind::information ? 1 : 0;
        SCOPED_TRACE (name);

        for (int i = 0; i < forms.size(); ++i)
        {
            // Whole words: "--output" is not the one in "--output-all".
            const auto words = wordsOf (forms[i].removeCharacters ("[]|"));
            // The brackets and bars are gone by now, so "[--no-window]" is the word "--no-window"
            // and can be found whole. The result is -1 when the name is absent.
            const auto at = words.indexOf (name);
            // One comparison covers both ways to be wrong: missing from its own form, and present
            // in the other.
            EXPECT_EQ (at >= 0, i == itsForm) << forms[i];
            // Searches again from the word after the first find. The test for a negative position
            // comes first, so a form without the option passes here.
            EXPECT_TRUE (at < 0 || words.indexOf (name, false, at + 1) < 0) << "more than once in " << forms[i];

            if (at >= 0 && option.argument[0] != 0)
            {
                // A repeatable option shows dots joined to its argument: "<id>..." for --outputid,
                // but "<path>" for --report. If the name were the last word, words[at + 1] would
                // be an empty string and the comparison would fail rather than read past the end.
                EXPECT_EQ (words[at + 1], juce::String (option.argument) + (option.repeatable ? "..." : ""));
            }
        }
    }

    // What goes inside --autoupdate's brackets, and which options are one of several.
    EXPECT_EQ (forms[0], "Brellomat [--autoupdate [--outputid <id>... | --output <name>... | --output-all <text>... | "
                         "--serial <serial>... | --usb-port <socket>...] "
                         "[--no-window] [--watch] [--wait <seconds>] [--report <path>]] [--inputid <id>] [--file <path>]");
    // The texts in full pin down what the loop cannot see: the order, the brackets and the bars.
    EXPECT_EQ (forms[1], "Brellomat --list-ports | --version | --help");

    // --help opens with them, wrapped.
    const auto help = commandLineHelp();
    // Without this opening the cut below would yield an empty text, and the comparison after it
    // would say little about the cause.
    ASSERT_TRUE (help.startsWith ("Usage: "));
    // Takes what lies between "Usage: " and the first empty line. The help text must therefore
    // keep an empty line after the usage and have none within it.
    const auto helpUsage =
        help.fromFirstOccurrenceOf ("Usage: ", false, false).upToFirstOccurrenceOf ("\n\n", false, false);
    // formsIn undoes the wrapping, so the help may break its lines anywhere between words. Joined
    // into one text, both forms show in full when they differ.
    EXPECT_EQ (formsIn (helpUsage).joinIntoString ("\n"), forms.joinIntoString ("\n"));
}

// The README and the user's guide write the usage lines out; they show the program's own.
TEST (CommandLineOptions, ReadmeAndUserGuideShowTheUsageLines)
{
    // The paths come from macros, so the pages are read as they are on disk when the test runs.
    for (const auto* path : { BRELLOMAT_README, BRELLOMAT_USER_GUIDE })
    {
        SCOPED_TRACE (path);
        // A file that cannot be read gives an empty text, which ends at the assertion on the block
        // below.
        const auto page = juce::File (path).loadFileAsString();
        // The section ends at the next line that begins with "#", whatever the level of the
        // heading. A line like that inside the code block would cut the section short as well.
        const auto section = page.fromFirstOccurrenceOf ("\n## Command line\n", false, false)
                                 .upToFirstOccurrenceOf ("\n#", false, false);
        // The opening fence must stand without a language name: "```" has to be followed directly
        // by the line break. With a name after it, the closing fence would be the first to match
        // and the wrong text would be compared.
        const auto block =
            section.fromFirstOccurrenceOf ("```\n", false, false).upToFirstOccurrenceOf ("```", false, false);
        // An assertion leaves the whole test, not just this turn of the loop, so a README without
        // the block keeps the guide from being checked in that run.
        ASSERT_TRUE (block.isNotEmpty()) << "no usage block under the Command line heading";

        EXPECT_EQ (formsIn (block).joinIntoString ("\n"), usageLines().joinIntoString ("\n"));
    }
}

// Failures name the option rather than its number.
void PrintTo (Option option, std::ostream* os)
{
    *os << describeOption (option).name;
}

// informationRequest scans the arguments in order and gives the first that asks for information,
// stopping at --file. Names match in either case, aliases exactly as written.
TEST (CommandLineOptions, FindsTheInformationRequest)
{
    using Request = std::optional<Option>;

    // A command line and the request it holds, or nullopt when nothing is to be answered.
    struct Case
    {
        juce::StringArray arguments;
        Request request;
    };

    // Whole arguments count. "--helpme" and "a --help" are no requests, and "--file=x" does not
    // end the search, so the --help after it is found.
    const Case cases[] = {
        { {}, std::nullopt },
        { { "--help" }, Option::help },
        { { "-h" }, Option::help },
        { { "--HeLp" }, Option::help },
        { { "-H" }, std::nullopt }, // the alias only as written
        { { "--list-ports" }, Option::listPorts },
        { { "--LIST-PORTS" }, Option::listPorts },
        { { "--version" }, Option::version },
        { { "--autoupdate", "--VERSION" }, Option::version },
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

// informationRequest picks what to answer, then whyNotAnswered looks for an argument that does not
// belong beside it. An empty reason means that the answer can be given.
TEST (CommandLineOptions, InformationIsAnsweredAlone)
{
    struct Case
    {
        juce::StringArray arguments;
        const char* other; // the argument named as the slip; null when answered
    };

    // Requests for information may stand together. Otherwise the first argument that is none is
    // named, before or after the request: of "--autoupdate", "--output-all", "x" it is
    // "--autoupdate". An empty argument counts too, and the message then shows it as a pair of
    // quotes.
    const Case cases[] = {
        { { "--help" }, nullptr },
        { { "--list-ports", "--help" }, nullptr }, // the first is answered
        { { "-h", "--VERSION" }, nullptr },
        { { "--autoupdate", "--output-all", "x", "--list-ports" }, "--autoupdate" },
        { { "--list-ports", "--output", "x" }, "--output" },
        { { "--version", "--no-window" }, "--no-window" },
        { { "--help", "--file", "x" }, "--file" },
        { { "--help", "" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto request = informationRequest (c.arguments);
        // Has to hold before the request is dereferenced on the next line.
        ASSERT_TRUE (request.has_value());
        const auto why = whyNotAnswered (c.arguments, *request);
        // The name comes from the table, so the message has the option's usual spelling whatever
        // case or alias was typed.
        const juce::String name (describeOption (*request).name);

        // The pointer is tested, not the text: an empty text is the last row's expected argument,
        // while null stands for no objection.
        if (c.other == nullptr)
            EXPECT_EQ (why, "");
        else
            EXPECT_EQ (why, name + " is answered alone, and this command line has " + juce::String (c.other).quoted() +
                                " as well: give " + name + " without the other arguments");
    }
}

// Ties the search to the kind given in the table: an option added with the kind information must
// be found, and one of another kind must not be.
TEST (CommandLineOptions, AnswersEveryInformationOptionOfTheTableAndNoOther)
{
    for (const auto& option : optionTable)
    {
        // The first branch is wrapped in an optional by hand because an Option and std::nullopt
        // have no common type for the conditional operator.
        const auto expected =
            option.kind == OptionKind::information ? std::optional<Option> (option.option) : std::nullopt;
        const juce::String name (option.name);

        EXPECT_EQ (informationRequest ({ name }), expected) << name;
        EXPECT_EQ (informationRequest ({ name.toUpperCase() }), expected) << name;
        // The same name behind --file is the path, whatever its kind.
        EXPECT_EQ (informationRequest ({ "--file", name }), std::nullopt) << name;

        if (option.alias[0] != 0)
        {
            // The alias is tried just as the table writes it, since unlike the name it is not
            // matched in capitals.
            EXPECT_EQ (informationRequest ({ option.alias }), expected) << option.alias;
        }
    }
}

// The user's guide's table of options is written by hand; this keeps it to the options there are.
TEST (CommandLineOptions, UserGuideListsExactlyTheTableOptions)
{
    // An unreadable file gives an empty text and so an empty section, which the assertion below
    // reports.
    const auto guide = juce::File (BRELLOMAT_USER_GUIDE).loadFileAsString();
    // Cut as for the usage block: from the heading, alone on its line, to the next line beginning
    // with "#". The table must stand before any subheading.
    const auto section =
        guide.fromFirstOccurrenceOf ("\n## Command line\n", false, false).upToFirstOccurrenceOf ("\n#", false, false);
    ASSERT_TRUE (section.isNotEmpty()) << "no Command line section in " << BRELLOMAT_USER_GUIDE;

    // The first cell of each row: "`--outputid <id>`", "`--help`, `-h`".
    std::set<juce::String> inGuide;

    for (const auto& line : juce::StringArray::fromLines (section))
    {
        // Rows of options begin with a bar, a blank and a backtick. This leaves out the table's
        // header, the rule under it and the text around it.
        if (!line.startsWith ("| `"))
            continue;

        // The text between the row's first two bars, so a bar inside an option's spelling would
        // cut it short.
        const auto cell = line.fromFirstOccurrenceOf ("|", false, false).upToFirstOccurrenceOf ("|", false, false);

        // A cell with an alias gives two entries: "`--help`, `-h`" becomes "--help" and "-h". The
        // trim is needed because the blank after the comma stays with the second piece.
        for (const auto& quoted : juce::StringArray::fromTokens (cell, ",", ""))
            inGuide.insert (quoted.trim().unquoted().removeCharacters ("`"));
    }

    // The same spellings built from the program's table. As both are sets, the order of the
    // guide's rows does not matter, and a row written twice goes unnoticed.
    std::set<juce::String> inTable;

    for (const auto& option : optionTable)
    {
        // The blank is added just when there is an argument: "--outputid <id>", but "--no-window"
        // with nothing after it, as the trimmed cell has it.
        inTable.insert (juce::String (option.name) + (option.argument[0] != 0 ? " " : "") + option.argument);

        if (option.alias[0] != 0)
            inTable.insert (option.alias);
    }

    // Compared in both directions, each with its own message, so that a failure tells whether the
    // guide lacks a spelling or has one too many. A changed argument name shows up in both.
    for (const auto& spelling : inTable)
        EXPECT_EQ (inGuide.count (spelling), 1u) << spelling << " is missing from the user's guide's table of options";

    for (const auto& spelling : inGuide)
        EXPECT_EQ (inTable.count (spelling), 1u)
            << spelling << " is in the user's guide's table of options but not in the program's";
}

