/*
 * Matches a chosen MIDI output to its winmm number, reads a USB identity out of an interface path,
 * and runs the retry loops that take back a buffer or close an output. Nothing here calls winmm:
 * devices arrive as snapshots and driver calls go through OutputCalls, so no state outlives a
 * call. The check after an open builds on the same number lookup that came before it, run on both
 * snapshots.
 */
#include "WinMmDecisions.h"

namespace WinMmDecisions
{
namespace
{
/** The names JUCE gives the readable devices, in its list's order. */
juce::StringArray namesAsJuceListsThem (const Snapshot& snapshot)
{
    juce::StringArray names;

    for (const auto& device : snapshot.numbered)
        if (device.has_value())
            names.add (device->name);

    // The first of equal names stays bare and case counts: "A", "A", "a" become "A", "A-2", "a".
    names.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));
    return names;
}

bool isMadeByWindows (const juce::String& instance)
{
    const auto parts = juce::StringArray::fromTokens (instance, "&", "");

    if (parts.size() != 4)
        return false;

    // The empty test is needed because containsOnly accepts an empty string: "5&&0&3" has four
    // parts but is refused here.
    for (const auto& part : parts)
        if (part.isEmpty() || !part.containsOnly ("0123456789abcdefABCDEF"))
            return false;

    return true;
}

juce::StringArray listedNames (const Snapshot& snapshot)
{
    juce::StringArray names;

    for (const auto& device : snapshot.listed)
        names.add (device.name);

    return names;
}

/** A handle may tell no interface where its number does, or the other way round: the
    interfaces count only where both are known. */
bool describesTheSame (const Device& numbered, const Device& opened)
{
    return numbered.name == opened.name && numbered.manufacturer == opened.manufacturer &&
           numbered.product == opened.product &&
           (numbered.interfacePath.isEmpty() || opened.interfacePath.isEmpty() ||
            numbered.interfacePath == opened.interfacePath);
}
} // namespace

UsbIdentity identityOfInterfacePath (const juce::String& path)
{
    // The device's instance id with '\' as '#': enumerator, hardware id, instance, and then
    // the interface's class and reference.
    auto rest = path;

    // Either prefix is dropped; a path with neither is split as it stands.
    for (const auto* prefix : { "\\\\?\\", "\\??\\" })
        if (rest.startsWith (prefix))
            rest = rest.substring (juce::String (prefix).length());

    const auto segments = juce::StringArray::fromTokens (rest, "#", "");

    if (segments.size() < 4 || !segments[0].equalsIgnoreCase ("USB") || segments[2].isEmpty() ||
        !segments[3].startsWithChar ('{'))
        return {};

    // -1 marks an id not seen yet, so that an id of 0000 still counts as found.
    int vendor = -1, product = -1;
    bool composite = false;

    for (const auto& part : juce::StringArray::fromTokens (segments[1], "&", ""))
    {
        const auto value = part.fromFirstOccurrenceOf ("_", false, false);
        // Exactly four digits keep the id within 0 to 0xFFFF, so it can't be mistaken for the -1
        // above.
        const auto isHex = value.length() == 4 && value.containsOnly ("0123456789abcdefABCDEF");

        if (part.startsWithIgnoreCase ("VID_") && isHex)
            vendor = value.getHexValue32();
        else if (part.startsWithIgnoreCase ("PID_") && isHex)
            product = value.getHexValue32();
        else if (part.startsWithIgnoreCase ("MI_"))
            composite = true;
    }

    if (vendor < 0 || product < 0)
        return {};

    UsbIdentity usb;
    usb.vendorId = vendor;
    usb.productId = product;

    // An instance Windows made itself is four hex parts joined by '&' ("5&1a2b3c4d&0&3"); a
    // serial number is taken as the device gave it, in the case Windows gives it back.
    if (composite || isMadeByWindows (segments[2]))
        usb.socket = segments[2];
    else
        usb.serialNumber = segments[2];

    return usb;
}

bool Device::operator== (const Device& other) const
{
    return name == other.name && manufacturer == other.manufacturer && product == other.product &&
           interfacePath == other.interfacePath;
}

int numberOf (const Snapshot& snapshot, const juce::MidiDeviceInfo& chosen)
{
    const auto listIndex = snapshot.listed.indexOf (chosen);

    // The whole lists must agree, in order: a difference at another device also gives -1, as it
    // could have shifted the numbers.
    if (listIndex < 0 || namesAsJuceListsThem (snapshot) != listedNames (snapshot))
        return -1;

    // The list index counts readable devices only. With numbered { A, empty, B } and index 1, A is
    // readable 0, the empty entry isn't counted, and B gives number 2.
    for (int number = 0, readable = 0; number < (int) snapshot.numbered.size(); ++number)
        if (snapshot.numbered[(size_t) number].has_value() && readable++ == listIndex)
            return number;

    return -1;
}

bool openedTheChosenDevice (const Snapshot& before, const Snapshot& after, const juce::MidiDeviceInfo& chosen,
                            int number, const Device& opened)
{
    // Past this test both snapshots hold a device at the number, which the dereferences below rely
    // on.
    if (number < 0 || numberOf (before, chosen) != number || numberOf (after, chosen) != number)
        return false;

    const auto& listedBefore = *before.numbered[(size_t) number];
    return listedBefore == *after.numbered[(size_t) number] && describesTheSame (listedBefore, opened);
}

bool takeBackBuffer (OutputCalls& calls, bool resetFirst, int attempts)
{
    if (resetFirst)
        calls.reset();

    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        const auto answer = calls.unprepare();

        // A failure ends the loop at once and counts as not given back; only stillPlaying is worth
        // asking again.
        if (answer != Answer::stillPlaying)
            return answer == Answer::done;

        if (attempt < attempts)
            calls.pause();
    }

    return false;
}

bool closeOutput (OutputCalls& calls, int attempts)
{
    // Closing is tried before any reset, so an output that closes at once gets no note-offs.
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        const auto answer = calls.close();

        if (answer != Answer::stillPlaying)
            return answer == Answer::done;

        // No reset or pause follows the last attempt: with 3 attempts there are 3 closes and 2
        // resets.
        if (attempt < attempts)
        {
            calls.reset();
            calls.pause();
        }
    }

    return false;
}
} // namespace WinMmDecisions
