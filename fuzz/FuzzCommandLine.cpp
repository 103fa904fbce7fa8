// libFuzzer target for the reading of the command line: any argument list in (the input cut
// at its zero bytes, its first byte choosing how many of four port names there are), and
// under --autoupdate either the start is refused, nothing sent, or exactly the ports the
// arguments name are chosen, as a plain second reading of the rules finds them. A list that
// reading finds well formed is never refused by the command-line reading itself.

#include "core/OutputPortChoice.h"

#include <cstdlib>
#include <optional>
#include <set>

namespace
{
const juce::StringArray allPorts { "Virtual Out 1", "Virtual Out 2", "Virtual Out 3", "Plinx MIDI" };

bool isOption (const juce::String& word)
{
    for (const auto& entry : optionTable)
        if (word.equalsIgnoreCase (entry.name) || (entry.alias[0] != 0 && word == entry.alias))
            return true;

    return false;
}

bool is (const juce::String& word, const char* name)
{
    return word.equalsIgnoreCase (name);
}

/** Decimal digits alone, at most 2147483647 without the zeros in front. */
bool isIntInDecimal (const juce::String& text)
{
    if (text.isEmpty() || !text.containsOnly ("0123456789"))
        return false;

    const auto digits = text.trimCharactersAtStart ("0");
    return digits.length() < 10 || (digits.length() == 10 && digits.compare ("2147483647") <= 0);
}

/** The ports whose names equal the text, or else contain it, case ignored. */
std::set<int> portsNamed (const juce::String& text, const juce::StringArray& ports, bool equalFirst)
{
    std::set<int> equal, containing;

    for (int id = 1; id <= ports.size(); ++id)
    {
        if (ports[id - 1].equalsIgnoreCase (text))
            equal.insert (id);

        if (ports[id - 1].containsIgnoreCase (text))
            containing.insert (id);
    }

    return equalFirst && !equal.empty() ? equal : containing;
}

/** What the arguments before --file name, read the simplest way: each an option, or the one
    value of the option before it. */
struct Naming
{
    bool wellFormed = true;
    bool namesExactly = true; // every naming finds its port, and one port where it names one
    std::set<int> ports;
};

Naming readNaming (const juce::StringArray& arguments, const juce::StringArray& ports)
{
    Naming naming;
    bool namedAny = false, reportGiven = false;
    int i = 0;

    for (; i < arguments.size() && !is (arguments[i], "--file"); ++i)
    {
        const auto& word = arguments[i];

        if (!isOption (word))
            return { false, false, {} };

        const bool valued = is (word, "--outputid") || is (word, "--inputid") || is (word, "--output") ||
                            is (word, "--output-all") || is (word, "--report");

        if (!valued)
            continue;

        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty() || isOption (arguments[i + 1]) ||
            is (arguments[i + 1], "--file"))
            return { false, false, {} };

        const auto value = arguments[++i];

        if (is (word, "--outputid") || is (word, "--inputid"))
        {
            if (!isIntInDecimal (value))
                return { false, false, {} };

            if (is (word, "--outputid"))
            {
                const auto id = std::max (1, value.getIntValue());
                naming.namesExactly = naming.namesExactly && id <= ports.size();
                naming.ports.insert (id);
                namedAny = true;
            }
        }
        else if (is (word, "--report"))
        {
            if (reportGiven)
                return { false, false, {} };

            reportGiven = true;
        }
        else
        {
            const auto found = portsNamed (value, ports, is (word, "--output"));
            naming.namesExactly =
                naming.namesExactly && !found.empty() && (is (word, "--output-all") || found.size() == 1);
            naming.ports.insert (found.begin(), found.end());
            namedAny = true;
        }
    }

    // A --file without a path.
    if (i < arguments.size() && arguments.joinIntoString (" ", i + 1).isEmpty())
        return { false, false, {} };

    if (!namedAny)
    {
        naming.namesExactly = !ports.isEmpty();
        naming.ports.insert (1);
    }

    return naming;
}

/** The arguments the input holds, cut at its zero bytes; none when one is not valid UTF-8,
    which juce::String cannot hold (the application's arguments come in through it too). */
std::optional<juce::StringArray> argumentsOf (const unsigned char* data, size_t size)
{
    juce::StringArray arguments;
    size_t start = 0;

    for (size_t k = 0; k <= size; ++k)
    {
        if (k == size || data[k] == 0)
        {
            const auto* text = (const char*) data + start;

            if (!juce::CharPointer_UTF8::isValidString (text, (int) (k - start)))
                return std::nullopt;

            arguments.add (juce::String::fromUTF8 (text, (int) (k - start)));
            start = k + 1;
        }
    }

    return arguments;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;

    juce::StringArray ports (allPorts);
    ports.removeRange (data[0] % 5, 4);
    const auto read = argumentsOf (data + 1, size - 1);

    if (!read)
        return 0;

    const auto& arguments = *read;

    // Answered before the application starts, and nothing is sent.
    if (informationRequest (arguments))
        return 0;

    const auto options = readArguments (arguments);
    bool autoupdate = false;

    for (const auto& argument : arguments)
        autoupdate = autoupdate || is (argument, "--autoupdate");

    if (options.autoupdate != autoupdate)
        std::abort();

    if (!autoupdate)
        return 0;

    const auto naming = readNaming (arguments, ports);

    if (naming.wellFormed && options.problem.isNotEmpty())
        std::abort();

    PortList listed;

    for (const auto& name : ports)
        listed.add ({ { name, "fuzz-" + name }, {} });

    const auto chosen = chooseOutputPorts (options, listed);
    const auto choice = chosen.ids();

    if (options.problem.isNotEmpty() || !chosen.problems.isEmpty())
        return 0;

    if (!naming.wellFormed || !naming.namesExactly ||
        std::set<int> (choice.begin(), choice.end()) != naming.ports)
        std::abort();

    return 0;
}
