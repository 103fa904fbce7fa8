#include "core/OutputPortChoice.h"

#include <gtest/gtest.h>

namespace
{
/** Ports of these names, as software ports list them: no USB identity. */
PortList portsNamed (const juce::StringArray& names)
{
    PortList ports;

    for (const auto& name : names)
        ports.add ({ { name, "id-" + juce::String (ports.size() + 1) }, {} });

    return ports;
}

UsbIdentity unit (const char* socket, const char* serial)
{
    return { socket, serial, 0x1209, 0x0001 };
}

/** Two pedals of one model beside a software port and a pedal without a serial number. */
PortList twinsAndOthers()
{
    PortList ports;
    ports.add ({ { "Plinx MIDI 1", "seq-20" }, unit ("1-1", "0001") });
    ports.add ({ { "Plinx MIDI 1", "seq-24" }, unit ("1-2.3", "0002") });
    ports.add ({ { "Midi Through", "seq-14" }, {} });
    ports.add ({ { "Plinx MIDI 1", "seq-28" }, unit ("3-1", "") });
    return ports;
}
} // namespace

TEST (OutputPortChoice, ByNameOrById)
{
    const auto ports = portsNamed ({ "Virtual Out 1", "Virtual Out 2", "Plinx MIDI", "Midi Through", "plinx midi" });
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
          "2 ports are named \"Plinx MIDI\": 3 \"Plinx MIDI\", 5 \"plinx midi\"; choose one with --outputid in place of --output" },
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

        // The one choice of ports, which the window takes too: the same port or problem.
        const auto forOnePedal = chooseOutputPorts (readCommandLine (c.commandLine), ports);
        EXPECT_EQ (forOnePedal.problems.joinIntoString ("\n"), c.problem) << c.commandLine;
        ASSERT_EQ (forOnePedal.pedals.size(), c.problem.isEmpty() ? 1 : 0) << c.commandLine;

        // The pedal is the port as listed, not a place in the list.
        if (c.problem.isEmpty())
            EXPECT_EQ (forOnePedal.pedals[0].port, ports[c.id - 1]) << c.commandLine;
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
    const auto ports = portsNamed ({ "Plinx MIDI 1", "Plinx MIDI 2", "Midi Through", "PLINX MIDI 3", "Orbelund" });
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
          { "give --output-all without --output, --serial, --usb-port or --outputid" + everyPort }, {} },
        { "--autoupdate --output-all plinx --outputid 3", {},
          { "give --output-all without --output, --serial, --usb-port or --outputid" + everyPort }, {} },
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
        const auto ids = choice.ids();
        EXPECT_EQ (std::vector<int> (ids.begin(), ids.end()), c.ids) << c.commandLine;
        EXPECT_EQ (choice.problems.joinIntoString ("\n"), c.problems.joinIntoString ("\n")) << c.commandLine;
        EXPECT_EQ (choice.namedTwice.joinIntoString ("\n"), c.namedTwice.joinIntoString ("\n")) << c.commandLine;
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

TEST (OutputPortChoice, TwinsByWhatTheyAre)
{
    // Three pedals of one model share a port name; the serial number or the USB socket tells
    // them apart. Port 4's pedal has no serial number: its socket names it.
    const auto ports = twinsAndOthers();
    const juce::String everyPort = "; the ports are 1 \"Plinx MIDI 1\" (serial 0001), 2 \"Plinx MIDI 1\" (serial 0002), "
                                   "3 \"Midi Through\", 4 \"Plinx MIDI 1\" (USB 3-1)";

    struct Case
    {
        const char* commandLine;
        std::vector<int> ids;
        juce::String problems;
    };

    const Case cases[] = {
        { "--autoupdate --serial 0002", { 2 }, {} },
        { "--autoupdate --usb-port 3-1", { 4 }, {} },
        { "--autoupdate --usb-port 1-2.3", { 2 }, {} },
        { "--autoupdate --serial 0001 --usb-port 3-1", { 1, 4 }, {} },
        { "--autoupdate --serial 0002 --output through", { 3, 2 }, {} },
        { "--autoupdate --output \"Plinx MIDI 1\"", {},
          "3 ports are named \"Plinx MIDI 1\": 1 \"Plinx MIDI 1\" (serial 0001), 2 \"Plinx MIDI 1\" (serial 0002), "
          "4 \"Plinx MIDI 1\" (USB 3-1); choose one by what it is, with --serial or --usb-port in place of --output" },
        { "--autoupdate --serial 0009", {}, "--serial 0009: no port is of that USB device" + everyPort },
        { "--autoupdate --usb-port 1-2", {}, "--usb-port 1-2: no port is of that USB device" + everyPort }, // no prefix match
        { "--autoupdate --serial 0002 --outputid 3", {}, "give --serial or --usb-port without --outputid" + everyPort },
        { "--autoupdate --output-all Plinx --serial 0002", {},
          "give --output-all without --output, --serial, --usb-port or --outputid" + everyPort },
        { "--autoupdate --output-all Plinx", { 1, 2, 4 }, {} },
    };

    for (const auto& c : cases)
    {
        const auto choice = chooseOutputPorts (readCommandLine (c.commandLine), ports);
        const auto ids = choice.ids();
        EXPECT_EQ (std::vector<int> (ids.begin(), ids.end()), c.ids) << c.commandLine;
        EXPECT_EQ (choice.problems.joinIntoString ("\n"), c.problems) << c.commandLine;

        for (const auto& pedal : choice.pedals)
            EXPECT_EQ (pedal.port, ports[pedal.id - 1]) << c.commandLine;
    }
}

TEST (OutputPortChoice, OnlyAMissingPortIsWorthAWait)
{
    // A port that comes may mend a naming that finds none; nothing that comes mends a name in
    // several names or a line that contradicts itself.
    const auto ports = portsNamed ({ "Virtual Out 1", "Virtual Out 2", "Virtual Out 3" });

    const std::pair<const char*, bool> cases[] = {
        { "--autoupdate --output Plinx", true },
        { "--autoupdate --outputid 7", true },
        { "--autoupdate --serial 0002", true },
        { "--autoupdate --usb-port 1-4", true },
        { "--autoupdate --output-all Plinx", true },
        { "--autoupdate --output Plinx --outputid 9 --outputid 2", false }, // two ways at once
        { "--autoupdate --output Virtual", false },
        { "--autoupdate --output Virtual --output Plinx", false },
        { "--autoupdate --output \"Virtual Out 2\"", false }, // there: nothing to wait for
        { "--autoupdate --output \"\"", false },
    };

    for (const auto& [commandLine, worthAWait] : cases)
        EXPECT_EQ (chooseOutputPorts (readCommandLine (commandLine), ports).onlyPortsMissing, worthAWait) << commandLine;
}

TEST (OutputPortChoice, TheStationTakesNamesAsEveryFormDoes)
{
    // --output is the port of that name, or else the only one that has it in its name: "Virtual
    // Out 1" among twelve ports is port 1, never 10, 11 and 12 as well. Twins of one name are
    // each a pedal of the station.
    juce::StringArray names;

    for (int k = 1; k <= 12; ++k)
        names.add ("Virtual Out " + juce::String (k));

    const auto twelve = portsNamed (names);
    auto withTwins = twinsAndOthers();

    struct Case
    {
        const char* commandLine;
        const PortList& ports;
        std::vector<int> ids;
        juce::String ambiguous;
    };

    const Case cases[] = {
        { "--autoupdate --watch --output \"Virtual Out 1\"", twelve, { 1 }, {} },
        { "--autoupdate --watch --output \"Out 12\"", twelve, { 12 }, {} },
        { "--autoupdate --watch --output \"Out 1\"", twelve, {},
          "\"Out 1\" is in the names of 4 ports: 1 \"Virtual Out 1\", 10 \"Virtual Out 10\", 11 \"Virtual Out 11\", "
          "12 \"Virtual Out 12\"" },
        { "--autoupdate --watch --output-all \"Out 1\"", twelve, { 1, 10, 11, 12 }, {} },
        { "--autoupdate --watch --output \"Plinx MIDI 1\"", withTwins, { 1, 2, 4 }, {} },
        { "--autoupdate --watch --serial 0002 --usb-port 3-1", withTwins, { 2, 4 }, {} },
        { "--autoupdate --watch --output Korvalt", withTwins, {}, {} }, // not there yet: nothing to say
    };

    for (const auto& c : cases)
    {
        const auto options = readCommandLine (c.commandLine);
        ASSERT_EQ (options.problem, "") << c.commandLine;
        const auto watched = watchedPorts (options, c.ports);
        EXPECT_EQ (std::vector<int> (watched.ids.begin(), watched.ids.end()), c.ids) << c.commandLine;
        EXPECT_EQ (watched.ambiguous.joinIntoString ("\n"), c.ambiguous) << c.commandLine;
    }
}
