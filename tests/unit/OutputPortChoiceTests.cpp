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
    };

    for (const auto& c : cases)
    {
        const auto choice = chooseOutputPort (readCommandLine (c.commandLine), ports);
        EXPECT_EQ (choice.id, c.id) << c.commandLine;
        EXPECT_EQ (choice.problem, c.problem) << c.commandLine;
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
}
