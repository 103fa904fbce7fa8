#include "core/OutputPortChoice.h"

#include <gtest/gtest.h>

TEST (OutputPortChoice, ByNameOrById)
{
    const juce::StringArray ports { "Virtual Out 1", "Virtual Out 2", "Plinx MIDI", "Midi Through", "plinx midi" };
    const juce::String everyPort = "; the ports are 1 \"Virtual Out 1\", 2 \"Virtual Out 2\", 3 \"Plinx MIDI\", "
                                   "4 \"Midi Through\", 5 \"plinx midi\"";

    struct Case
    {
        const char* commandLine;
        int id;
        juce::String problem;
    };

    const Case cases[] = {
        { "--autoupdate --output \"Virtual Out 2\"", 2, {} },
        { "--autoupdate --output \"virtual out 2\"", 2, {} }, // case ignored
        { "--autoupdate --output through", 4, {} }, // the only port that contains it
        { "--autoupdate --output \"Out 1\"", 1, {} },
        { "--autoupdate --output Out", 6,
          "\"Out\" is in the names of 2 ports: 1 \"Virtual Out 1\", 2 \"Virtual Out 2\"" },
        { "--autoupdate --output Virtual", 6,
          "\"Virtual\" is in the names of 2 ports: 1 \"Virtual Out 1\", 2 \"Virtual Out 2\"" },
        // Equal names beat names that merely contain it, but two equal ones are still two.
        { "--autoupdate --output \"Plinx MIDI\"", 6,
          "2 ports are named \"Plinx MIDI\": 3 \"Plinx MIDI\", 5 \"plinx midi\"; choose one with --outputid" },
        { "--autoupdate --output Orbelund", 6, "no port is named \"Orbelund\" or has it in its name" + everyPort },
        { "--autoupdate --output", 6, "--output needs a port name" + everyPort },
        { "--autoupdate --output Through --outputid 4", 6, "give --output or --outputid, not both" + everyPort },
        { "--autoupdate --outputid 5", 5, {} },
        { "--autoupdate", 1, {} },
        { "--autoupdate --outputid 6", 6, "--outputid 6 names no port" + everyPort },
        { "--autoupdate --outputid 006", 6, "--outputid 006 names no port" + everyPort }, // as typed
    };

    for (const auto& c : cases)
    {
        const auto choice = chooseOutputPort (readCommandLine (c.commandLine), ports);
        EXPECT_EQ (choice.id, c.id) << c.commandLine;
        EXPECT_EQ (choice.problem, c.problem) << c.commandLine;

        // The one choice of ports, which the window takes too: the same port or problem, and
        // the id to select also when it names no port.
        const auto forOnePedal = chooseOutputPorts (readCommandLine (c.commandLine), ports);
        EXPECT_EQ (forOnePedal.onePedalId, c.id) << c.commandLine;
        EXPECT_EQ (forOnePedal.problems.joinIntoString ("\n"), c.problem) << c.commandLine;
        EXPECT_EQ (forOnePedal.ids.size(), c.problem.isEmpty() ? 1 : 0) << c.commandLine;
    }
}

TEST (OutputPortChoice, NoPortsAtAll)
{
    for (const auto* commandLine : { "--autoupdate", "--autoupdate --output Plinx" })
    {
        const auto choice = chooseOutputPort (readCommandLine (commandLine), {});
        EXPECT_EQ (choice.id, 1) << commandLine; // names no port in an empty list
        EXPECT_TRUE (choice.problem.endsWith ("; there are no MIDI output ports")) << choice.problem;
    }

    // The id as it was typed, not the port it stands for.
    EXPECT_EQ (chooseOutputPort (readCommandLine ("--autoupdate --outputid 0"), {}).problem,
               "--outputid 0 names no port; there are no MIDI output ports");
}

TEST (OutputPortChoice, SeveralPedals)
{
    const juce::StringArray ports { "Plinx MIDI 1", "Plinx MIDI 2", "Midi Through", "PLINX MIDI 3", "Orbelund" };
    const juce::String everyPort = "; the ports are 1 \"Plinx MIDI 1\", 2 \"Plinx MIDI 2\", 3 \"Midi Through\", "
                                   "4 \"PLINX MIDI 3\", 5 \"Orbelund\"";

    struct Case
    {
        const char* commandLine;
        std::vector<int> ids;
        juce::StringArray problems;
        juce::StringArray namedTwice;
    };

    const Case cases[] = {
        // A single naming is the window's choice, word for word.
        { "--autoupdate", { 1 }, {}, {} },
        { "--autoupdate --output orbelund", { 5 }, {}, {} },
        { "--autoupdate --output plinx", {},
          { "\"plinx\" is in the names of 3 ports: 1 \"Plinx MIDI 1\", 2 \"Plinx MIDI 2\", 4 \"PLINX MIDI 3\"" }, {} },
        { "--autoupdate --output \"midi 2\" --output through", { 2, 3 }, {}, {} },
        { "--autoupdate --outputid 4 --outputid 1", { 4, 1 }, {}, {} },
        { "--autoupdate --output-all plinx", { 1, 2, 4 }, {}, {} }, // case ignored
        { "--autoupdate --output-all \"MIDI 1\" --output-all orb", { 1, 5 }, {}, {} },
        // Each naming that finds no port is told; nothing is chosen then.
        { "--autoupdate --output-all Plinx --output-all Korvalt", {},
          { "--output-all \"Korvalt\": no port has it in its name" + everyPort }, {} },
        { "--autoupdate --output-all \"\"", {}, { "--output-all needs a part of the ports' names" + everyPort }, {} },
        { "--autoupdate --output orbelund --output plinx --output Korvalt", {},
          { "\"plinx\" is in the names of 3 ports: 1 \"Plinx MIDI 1\", 2 \"Plinx MIDI 2\", 4 \"PLINX MIDI 3\"",
            "no port is named \"Korvalt\" or has it in its name" + everyPort },
          {} },
        { "--autoupdate --outputid 2 --outputid 09", {}, { "--outputid 09 names no port" + everyPort }, {} },
        // One way of naming the pedals at a time.
        { "--autoupdate --output orbelund --outputid 1 --outputid 2", {},
          { "give --output or --outputid, not both" + everyPort }, {} },
        { "--autoupdate --output-all plinx --output orbelund", {},
          { "give --output-all without --output or --outputid" + everyPort }, {} },
        { "--autoupdate --output-all plinx --outputid 3", {},
          { "give --output-all without --output or --outputid" + everyPort }, {} },
        // A port named twice is one pedal, and said once however often it is named.
        { "--autoupdate --output \"Plinx MIDI 2\" --output \"midi 2\" --output orb --output \"MIDI 2\"", { 2, 5 }, {},
          { "2 \"Plinx MIDI 2\"" } },
        { "--autoupdate --outputid 2 --outputid 2", { 2 }, {}, { "2 \"Plinx MIDI 2\"" } },
        { "--autoupdate --output-all plinx --output-all \"midi 3\" --output-all 1", { 1, 2, 4 }, {},
          { "4 \"PLINX MIDI 3\"", "1 \"Plinx MIDI 1\"" } },
    };

    for (const auto& c : cases)
    {
        const auto choice = chooseOutputPorts (readCommandLine (c.commandLine), ports);
        EXPECT_EQ (std::vector<int> (choice.ids.begin(), choice.ids.end()), c.ids) << c.commandLine;
        EXPECT_EQ (choice.problems.joinIntoString ("\n"), c.problems.joinIntoString ("\n")) << c.commandLine;
        EXPECT_EQ (choice.namedTwice.joinIntoString ("\n"), c.namedTwice.joinIntoString ("\n")) << c.commandLine;
        EXPECT_EQ (choice.onePedalId != 0, !namesSeveralPedals (readCommandLine (c.commandLine))) << c.commandLine;
    }
}

TEST (OutputPortChoice, TheWindowUpdatesOnePedal)
{
    const std::pair<const char*, bool> cases[] = {
        { "--autoupdate", false },
        { "--autoupdate --output a", false },
        { "--autoupdate --outputid 2", false },
        { "--autoupdate --output a --output b", true },
        { "--autoupdate --output a --output a", true }, // the same one twice is still said to be two
        { "--autoupdate --outputid 2 --outputid 3", true },
        { "--autoupdate --output-all plinx", true }, // however many ports it finds
    };

    for (const auto& [commandLine, several] : cases)
        EXPECT_EQ (namesSeveralPedals (readCommandLine (commandLine)), several) << commandLine;
}
