/*
 * Turns the command line's --output, --outputid and --output-all options into device ids, which
 * count from 1 along the list of port names. Names are matched through portsWhere and numbers by a
 * range check, and a failure becomes a problem text that lists candidate ports. chooseOutputPorts
 * hands a line with one naming or none to chooseOutputPort; otherwise it gathers ids and problems
 * from the namings, then removes repeats. watchedPorts matches by part of a name only and reports
 * no problems.
 */
#include "OutputPortChoice.h"

#include <functional>

namespace
{
/** 1 "Virtual Out 1", 3 "Virtual Out 3" */
juce::String describePorts (const juce::StringArray& portNames, const juce::Array<int>& ids)
{
    juce::StringArray described;

    // Ids count from 1 and the array from 0, so id 3 reads portNames[2].
    for (const auto id : ids)
        described.add (juce::String (id) + " " + portNames[id - 1].quoted());

    return described.joinIntoString (", ");
}

juce::Array<int> allPorts (const juce::StringArray& portNames)
{
    juce::Array<int> ids;

    for (int id = 1; id <= portNames.size(); ++id)
        ids.add (id);

    return ids;
}

// Gives the ids in ascending order, since the list is walked once; empty when no name passes the
// test.
juce::Array<int> portsWhere (const juce::StringArray& portNames, const std::function<bool (const juce::String&)>& test)
{
    juce::Array<int> ids;

    for (int id = 1; id <= portNames.size(); ++id)
        if (test (portNames[id - 1]))
            ids.add (id);

    return ids;
}

/** "; the ports are 1 "…", 2 "…"", or that there are none. */
juce::String everyPortOf (const juce::StringArray& portNames)
{
    return portNames.isEmpty() ? juce::String ("; there are no MIDI output ports")
                               : "; the ports are " + describePorts (portNames, allPorts (portNames));
}

/** typed: the id as the user typed it, which the message repeats. */
OutputPortChoice choosePortById (int id, const juce::String& typed, const juce::StringArray& portNames)
{
    // With two ports, id 5 comes back unchanged with a problem: it still names no port, so a
    // selector set to it shows none.
    if (id <= portNames.size())
        return { id, {} };

    return { id, "--outputid " + typed + " names no port" + everyPortOf (portNames) };
}

/** Each id as it was typed, or the number itself where the line gave none (the default 1). */
juce::String typedId (const CommandLineOptions& options, int index)
{
    // The typed text is preferred, so that the message repeats what the user wrote. Both lists may
    // be shorter than the index, hence the two bounds checks before outputId is used.
    return index < options.outputIdsAsTyped.size()
               ? options.outputIdsAsTyped[index]
               : juce::String (index < options.outputIds.size() ? options.outputIds[index] : options.outputId);
}

OutputPortChoice choosePortByName (const juce::String& name, const juce::StringArray& portNames)
{
    // One past the last id, so it can never match a port: 4 when there are three.
    const int noPort = portNames.size() + 1; // the selector's "(Disconnected)"

    // Must come before the matching, as an empty text is part of every name and would match all
    // ports.
    if (name.isEmpty())
        return { noPort, "--output needs a port name" + everyPortOf (portNames) };

    // Equality is tried before containment, so that a name which is also part of a longer one can
    // still be chosen. With "Out 1" and "Out 10", "out 1" gives id 1, while "out" equals neither,
    // is in both and is refused as ambiguous.
    auto ids = portsWhere (portNames, [&] (const juce::String& port) { return port.equalsIgnoreCase (name); });

    if (ids.size() > 1)
        return { noPort, juce::String (ids.size()) + " ports are named " + name.quoted() + ": " +
                             describePorts (portNames, ids) + "; choose one with --outputid" };

    if (ids.isEmpty())
        ids = portsWhere (portNames, [&] (const juce::String& port) { return port.containsIgnoreCase (name); });

    if (ids.size() > 1)
        return { noPort, name.quoted() + " is in the names of " + juce::String (ids.size()) +
                             " ports: " + describePorts (portNames, ids) };

    if (ids.isEmpty())
        return { noPort, "no port is named " + name.quoted() + " or has it in its name" + everyPortOf (portNames) };

    return { ids.getFirst(), {} };
}
} // namespace

OutputPortChoice chooseOutputPort (const CommandLineOptions& options, const juce::StringArray& portNames)
{
    // Also the way taken when no option is given: outputId then holds its default.
    if (!options.outputOption)
        return choosePortById (options.outputId, typedId (options, 0), portNames);

    if (options.outputIdGiven)
        return { portNames.size() + 1, "give --output or --outputid, not both" + everyPortOf (portNames) };

    return choosePortByName (options.outputName, portNames);
}

bool namesSeveralPedals (const CommandLineOptions& options)
{
    return options.outputNames.size() > 1 || options.outputIds.size() > 1 || !options.outputAllTexts.isEmpty();
}

OutputPortsChoice chooseOutputPorts (const CommandLineOptions& options, const juce::StringArray& portNames)
{
    OutputPortsChoice choice;
    const auto byAll = !options.outputAllTexts.isEmpty();

    // Checked before namesSeveralPedals, so that a mix with --output-all gives this one message
    // and no port is looked up.
    if (byAll && (options.outputOption || options.outputIdGiven))
    {
        choice.problems.add ("give --output-all without --output or --outputid" + everyPortOf (portNames));
        return choice;
    }

    // One pedal, or none named: the choice of the window, word for word.
    if (!namesSeveralPedals (options))
    {
        const auto one = chooseOutputPort (options, portNames);
        choice.onePedalId = one.id;

        if (one.problem.isNotEmpty())
            choice.problems.add (one.problem);
        else
            choice.ids.add (one.id);

        return choice;
    }

    if (options.outputOption && options.outputIdGiven)
    {
        choice.problems.add ("give --output or --outputid, not both" + everyPortOf (portNames));
        return choice;
    }

    juce::Array<int> named; // every naming's port, repeats included

    // Collects a problem instead of returning, so that one run reports every naming that fails.
    const auto take = [&] (const OutputPortChoice& one)
    {
        if (one.problem.isNotEmpty())
            choice.problems.add (one.problem);
        else
            named.add (one.id);
    };

    for (const auto& name : options.outputNames)
        take (choosePortByName (name, portNames));

    // Counts by index because typedId needs the position to find the text belonging to this id.
    for (int k = 0; k < options.outputIds.size(); ++k)
        take (choosePortById (options.outputIds[k], typedId (options, k), portNames));

    for (const auto& text : options.outputAllTexts)
    {
        const auto ids = portsWhere (portNames, [&] (const juce::String& port) { return port.containsIgnoreCase (text); });

        if (text.isEmpty())
            choice.problems.add ("--output-all needs a part of the ports' names" + everyPortOf (portNames));
        else if (ids.isEmpty())
            choice.problems.add ("--output-all " + text.quoted() + ": no port has it in its name" +
                                 everyPortOf (portNames));
        else
            named.addArray (ids);
    }

    // A naming that fails stops the whole update: none of the others is chosen.
    if (!choice.problems.isEmpty())
        return choice;

    // Keeps the first place of each port: named 2, 1, 2, 2 gives ids 2, 1 and a single namedTwice
    // entry for port 2.
    for (const auto id : named)
    {
        if (!choice.ids.contains (id))
            choice.ids.add (id);
        else if (const auto twice = juce::String (id) + " " + portNames[id - 1].quoted(); !choice.namedTwice.contains (twice))
            choice.namedTwice.add (twice);
    }

    return choice;
}

juce::Array<int> watchedPorts (const CommandLineOptions& options, const juce::StringArray& portNames)
{
    juce::StringArray texts (options.outputAllTexts);
    texts.addArray (options.outputNames);
    juce::Array<int> ids;

    // Ports are the outer loop, so the ids follow the list and not the command line. The break
    // adds a port once even if several texts match it, and empty texts are skipped because they
    // would match every port.
    for (int k = 0; k < portNames.size(); ++k)
        for (const auto& text : texts)
            if (text.isNotEmpty() && portNames[k].containsIgnoreCase (text))
            {
                ids.add (k + 1);
                break;
            }

    return ids;
}
