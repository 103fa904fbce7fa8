#include "OutputPortChoice.h"

#include <functional>

namespace
{
/** 1 "Virtual Out 1", 3 "Virtual Out 3" */
juce::String describePorts (const juce::StringArray& portNames, const juce::Array<int>& ids)
{
    juce::StringArray described;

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

juce::Array<int> portsWhere (const juce::StringArray& portNames, const std::function<bool (const juce::String&)>& test)
{
    juce::Array<int> ids;

    for (int id = 1; id <= portNames.size(); ++id)
        if (test (portNames[id - 1]))
            ids.add (id);

    return ids;
}
} // namespace

OutputPortChoice chooseOutputPort (const CommandLineOptions& options, const juce::StringArray& portNames)
{
    const auto everyPort = portNames.isEmpty() ? juce::String ("; there are no MIDI output ports")
                                               : "; the ports are " + describePorts (portNames, allPorts (portNames));

    if (!options.outputOption)
    {
        if (options.outputId <= portNames.size())
            return { options.outputId, {} };

        return { options.outputId, "--outputid " + juce::String (options.outputId) + " names no port" + everyPort };
    }

    const int noPort = portNames.size() + 1; // the selector's "(Disconnected)"
    const auto& name = options.outputName;

    if (options.outputIdGiven)
        return { noPort, "give --output or --outputid, not both" + everyPort };

    if (name.isEmpty())
        return { noPort, "--output needs a port name" + everyPort };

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
        return { noPort, "no port is named " + name.quoted() + " or has it in its name" + everyPort };

    return { ids.getFirst(), {} };
}
