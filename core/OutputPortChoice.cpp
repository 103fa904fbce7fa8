/*
 * Turns the ports a command line names into ids, where an id is a port's place in the list counted
 * from 1. Single choosers look up one naming each and return an id or a problem. chooseOutputPort
 * runs one of them, while chooseOutputPorts runs them for every naming, gathers all the problems
 * and picks pedals only when there are none. watchedPorts matches by rules of its own and reports
 * no port as missing. Nothing is kept between calls, so an id holds only for the list it was
 * chosen from.
 */
#include "OutputPortChoice.h"

#include <algorithm>
#include <functional>

namespace
{
// The shared search behind every match but the one by id. Ids come back in ascending order, each
// once, and the list is empty when nothing fits.
juce::Array<int> portsWhere (const PortList& ports, const std::function<bool (const ListedPort&)>& test)
{
    juce::Array<int> ids;

    // Ids start at 1 and the list at 0, hence id - 1 here and wherever an id indexes ports.
    for (int id = 1; id <= ports.size(); ++id)
        if (test (ports.getReference (id - 1)))
            ids.add (id);

    return ids;
}

juce::Array<int> allPorts (const PortList& ports)
{
    return portsWhere (ports, [] (const ListedPort&) { return true; });
}

/** "; the ports are 1 "…", 2 "…"", or that there are none. */
juce::String everyPortOf (const PortList& ports)
{
    return ports.isEmpty() ? juce::String ("; there are no MIDI output ports")
                           : "; the ports are " + describePorts (ports, allPorts (ports));
}

// A failure because the port is not in the list, marked true so that callers can tell it from a
// refusal. The id is one past the last port: with 3 ports it is 4, which none of them has.
OutputPortChoice missing (const PortList& ports, const juce::String& why)
{
    return { ports.size() + 1, why + everyPortOf (ports), true };
}

// A failure of the line itself or of an ambiguous name, marked false. Unlike missing(), it does
// not append the port list, so callers add everyPortOf where it helps.
OutputPortChoice refused (const PortList& ports, const juce::String& why)
{
    return { ports.size() + 1, why, false };
}

/** typed: the id as the user typed it, which the message repeats. */
OutputPortChoice choosePortById (int id, const juce::String& typed, const PortList& ports)
{
    // With 2 ports, id 2 is chosen and id 3 is reported as missing. The failed choice keeps the id
    // asked for.
    if (id <= ports.size())
        return { id, {} };

    return { id, "--outputid " + typed + " names no port" + everyPortOf (ports), true };
}

/** Each id as it was typed, or the number itself where the line gave none (the default 1). */
juce::String typedId (const CommandLineOptions& options, int index)
{
    return index < options.outputIdsAsTyped.size()
               ? options.outputIdsAsTyped[index]
               : juce::String (index < options.outputIds.size() ? options.outputIds[index] : options.outputId);
}

bool isNamed (const ListedPort& port, const juce::String& name) { return port.device.name.equalsIgnoreCase (name); }
bool hasInName (const ListedPort& port, const juce::String& text) { return port.device.name.containsIgnoreCase (text); }

/** What to give in place of --output to choose one of the ports of one name: their units
    where the system tells them apart, else their ids. */
juce::String howToChooseAmong (const PortList& ports, const juce::Array<int>& ids)
{
    // One port without a known USB identity is enough to advise --outputid, since --serial and
    // --usb-port could not pick that one.
    const auto allKnown = std::all_of (ids.begin(), ids.end(), [&] (int id) { return ports[id - 1].usb.isKnown(); });
    return allKnown ? "choose one by what it is, with --serial or --usb-port in place of --output"
                    : "choose one with --outputid in place of --output";
}

// Tries whole names first and parts of names only when no whole name fits. With ports "Pedal" and
// "Pedal 2", the name "pedal" chooses the first, although both contain it. More than one match at
// either step is refused rather than settled by order.
OutputPortChoice choosePortByName (const juce::String& name, const PortList& ports)
{
    if (name.isEmpty())
        return refused (ports, "--output needs a port name" + everyPortOf (ports));

    auto ids = portsWhere (ports, [&] (const ListedPort& port) { return isNamed (port, name); });

    if (ids.size() > 1)
        return refused (ports, juce::String (ids.size()) + " ports are named " + name.quoted() + ": " +
                                   describePorts (ports, ids) + "; " + howToChooseAmong (ports, ids));

    // Runs only without an exact match; otherwise a port whose name is part of another's could not
    // be chosen by name.
    if (ids.isEmpty())
        ids = portsWhere (ports, [&] (const ListedPort& port) { return hasInName (port, name); });

    if (ids.size() > 1)
        return refused (ports, name.quoted() + " is in the names of " + juce::String (ids.size()) + " ports: " +
                                   describePorts (ports, ids));

    if (ids.isEmpty())
        return missing (ports, "no port is named " + name.quoted() + " or has it in its name");

    return { ids.getFirst(), {} };
}

/** The one port of the unit that fits: by its serial number (--serial) or its socket (--usb-port). */
OutputPortChoice choosePortOfUnit (const juce::String& option, const juce::String& value, const PortList& ports,
                                   const std::function<bool (const UsbIdentity&)>& fits)
{
    if (value.isEmpty())
        return refused (ports, option + " needs a value" + everyPortOf (ports));

    // isKnown is asked first, so fits sees only identities the system supplied.
    const auto ids = portsWhere (ports, [&] (const ListedPort& port) { return port.usb.isKnown() && fits (port.usb); });

    if (ids.size() > 1)
        return refused (ports, option + " " + value + " fits " + juce::String (ids.size()) + " ports: " +
                                   describePorts (ports, ids) + "; name one with --output");

    if (ids.isEmpty())
        return missing (ports, option + " " + value + ": no port is of that USB device");

    return { ids.getFirst(), {} };
}

OutputPortChoice choosePortBySerial (const juce::String& serial, const PortList& ports)
{
    return choosePortOfUnit ("--serial", serial, ports,
                             [&] (const UsbIdentity& usb) { return usb.serialNumber.equalsIgnoreCase (serial); });
}

// Sockets are compared exactly, without ignoring case as serial numbers do.
OutputPortChoice choosePortBySocket (const juce::String& socket, const PortList& ports)
{
    return choosePortOfUnit ("--usb-port", socket, ports, [&] (const UsbIdentity& usb) { return usb.socket == socket; });
}

/** Every way the line names one pedal each, in the order of the option table. */
juce::Array<OutputPortChoice> everyNaming (const CommandLineOptions& options, const PortList& ports)
{
    juce::Array<OutputPortChoice> namings;

    for (const auto& name : options.outputNames)
        namings.add (choosePortByName (name, ports));

    for (const auto& serial : options.serials)
        namings.add (choosePortBySerial (serial, ports));

    for (const auto& socket : options.usbSockets)
        namings.add (choosePortBySocket (socket, ports));

    for (int k = 0; k < options.outputIds.size(); ++k)
        namings.add (choosePortById (options.outputIds[k], typedId (options, k), ports));

    return namings;
}

bool namesByUnit (const CommandLineOptions& options)
{
    return !options.serials.isEmpty() || !options.usbSockets.isEmpty();
}

/** Why these ways of naming pedals do not go together, or "". */
juce::String whyNotTogether (const CommandLineOptions& options)
{
    // --output-all stands alone among the ways of naming pedals, while --output, --serial and
    // --usb-port may be mixed with each other.
    if (!options.outputAllTexts.isEmpty() && (options.outputOption || options.outputIdGiven || namesByUnit (options)))
        return "give --output-all without --output, --serial, --usb-port or --outputid";

    // outputIdGiven is tested rather than outputId, which is 1 even when the line names no id. If
    // both --output and --serial accompany the id, the message speaks of --output.
    if (options.outputIdGiven && (options.outputOption || namesByUnit (options)))
        return options.outputOption ? "give --output or --outputid, not both"
                                    : "give --serial or --usb-port without --outputid";

    return {};
}
} // namespace

// Every id must be between 1 and ports.size(), as it indexes the list directly.
juce::String describePorts (const PortList& ports, const juce::Array<int>& ids)
{
    juce::StringArray described;

    for (const auto id : ids)
        described.add (juce::String (id) + " " + describePort (ports[id - 1]));

    return described.joinIntoString (", ");
}

juce::Array<int> OutputPortsChoice::ids() const
{
    juce::Array<int> chosen;

    for (const auto& pedal : pedals)
        chosen.add (pedal.id);

    return chosen;
}

// Chooses one port even if the line names more: the first --output, else the first --serial, else
// the first --usb-port, else outputId. The last case also covers a line that names nothing, which
// gets the default id 1.
OutputPortChoice chooseOutputPort (const CommandLineOptions& options, const PortList& ports)
{
    if (const auto why = whyNotTogether (options); why.isNotEmpty())
        return refused (ports, why + everyPortOf (ports));

    if (options.outputOption)
        return choosePortByName (options.outputName, ports);

    if (!options.serials.isEmpty())
        return choosePortBySerial (options.serials[0], ports);

    if (!options.usbSockets.isEmpty())
        return choosePortBySocket (options.usbSockets[0], ports);

    return choosePortById (options.outputId, typedId (options, 0), ports);
}

bool namesSeveralPedals (const CommandLineOptions& options)
{
    // Counts namings, not distinct ports: "--outputid 2 --outputid 2" counts as 2. A single
    // --output-all is enough by itself, as its text may fit many ports.
    const auto namings = options.outputNames.size() + options.outputIds.size() + options.serials.size() +
                         options.usbSockets.size();
    return namings > 1 || !options.outputAllTexts.isEmpty();
}

OutputPortsChoice chooseOutputPorts (const CommandLineOptions& options, const PortList& ports)
{
    OutputPortsChoice choice;

    if (const auto why = whyNotTogether (options); why.isNotEmpty())
    {
        choice.problems.add (why + everyPortOf (ports));
        return choice;
    }

    juce::Array<OutputPortChoice> namings;

    if (!namesSeveralPedals (options))
    {
        // One pedal, or none named: the choice of the window, word for word.
        namings.add (chooseOutputPort (options, ports));
    }
    else
    {
        namings = everyNaming (options, ports);
    }

    juce::Array<int> named; // every naming's port, repeats included
    // Stays true only while each problem is a port that is not there. One refusal makes it false
    // for good, whatever follows.
    bool onlyMissing = true;

    for (const auto& one : namings)
    {
        if (one.problem.isNotEmpty())
        {
            choice.problems.add (one.problem);
            onlyMissing = onlyMissing && one.portMissing;
        }
        else
        {
            named.add (one.id);
        }
    }

    for (const auto& text : options.outputAllTexts)
    {
        const auto ids = portsWhere (ports, [&] (const ListedPort& port) { return hasInName (port, text); });

        // Tested before ids, so an empty text is always a refusal and its matches are never used.
        if (text.isEmpty())
        {
            choice.problems.add ("--output-all needs a part of the ports' names" + everyPortOf (ports));
            onlyMissing = false;
        }
        else if (ids.isEmpty())
        {
            // onlyMissing is left as it was, because this failure too is only a port that is not
            // there.
            choice.problems.add ("--output-all " + text.quoted() + ": no port has it in its name" + everyPortOf (ports));
        }
        else
        {
            named.addArray (ids);
        }
    }

    // A naming that fails stops the whole update: none of the others is chosen.
    if (!choice.problems.isEmpty())
    {
        choice.onlyPortsMissing = onlyMissing;
        return choice;
    }

    // Keeps the order of first naming and drops repeats: ids 2, 1, 2 give pedals 2 and 1, with
    // port 2 noted in namedTwice. A third mention adds no second note. Repeats arise from equal
    // namings, and also from two --output-all texts that fit one port.
    for (const auto id : named)
    {
        if (!choice.ids().contains (id))
            choice.pedals.add ({ id, ports[id - 1] });
        else if (const auto twice = juce::String (id) + " " + describePort (ports[id - 1]);
                 !choice.namedTwice.contains (twice))
            choice.namedTwice.add (twice);
    }

    return choice;
}

// Collects the listed ports that a station's line fits. Empty values are skipped and a naming
// without a port adds nothing, so an empty result is an ordinary outcome here.
WatchedPorts watchedPorts (const CommandLineOptions& options, const PortList& ports)
{
    WatchedPorts watched;
    juce::Array<int> ids;

    for (const auto& text : options.outputAllTexts)
        if (text.isNotEmpty())
            ids.addArray (portsWhere (ports, [&] (const ListedPort& port) { return hasInName (port, text); }));

    for (const auto& name : options.outputNames)
    {
        if (name.isEmpty())
            continue;

        // Twins share their name: a station updates each of them.
        auto named = portsWhere (ports, [&] (const ListedPort& port) { return isNamed (port, name); });

        if (named.isEmpty())
            named = portsWhere (ports, [&] (const ListedPort& port) { return hasInName (port, name); });

        // Several ports whose first is not an exact match can only come from the search by part of
        // a name. They are reported as ambiguous and none is added, whereas several exact matches
        // are all taken.
        if (named.size() > 1 && !isNamed (ports[named[0] - 1], name))
            watched.ambiguous.add (name.quoted() + " is in the names of " + juce::String (named.size()) +
                                   " ports: " + describePorts (ports, named));
        else
            ids.addArray (named);
    }

    // Without the isNotEmpty test, an empty value would fit every port whose serial number is
    // empty. The sockets below need it for the same reason.
    for (const auto& serial : options.serials)
        ids.addArray (portsWhere (ports, [&] (const ListedPort& port)
                                  { return serial.isNotEmpty() && port.usb.serialNumber.equalsIgnoreCase (serial); }));

    for (const auto& socket : options.usbSockets)
        ids.addArray (portsWhere (ports, [&] (const ListedPort& port)
                                  { return socket.isNotEmpty() && port.usb.socket == socket; }));

    // Going through the list once more sorts the ids and removes repeats: 3, 1, 3 becomes 1, 3.
    for (int id = 1; id <= ports.size(); ++id)
        if (ids.contains (id))
            watched.ids.add (id);

    return watched;
}
