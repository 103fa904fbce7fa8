/*
 * Checks the decisions around a winmm output without touching a driver: which device number
 * belongs to a listed device, whether the output that was opened is the chosen one, when a buffer
 * may be freed and an output closed, and which USB unit an interface path names. The device tests
 * build snapshots that pair JUCE's list with winmm's numbering, and make the two disagree as
 * plugging and unplugging would. The buffer and close tests run against a scripted output that
 * notes the calls it gets, so the order of the calls is checked along with the answer. The path
 * tests compare whole identities.
 */
#include "transport/WinMmDecisions.h"

#include <gtest/gtest.h>

using WinMmDecisions::Answer;
using WinMmDecisions::Device;
using WinMmDecisions::Snapshot;

namespace
{
// After the name come the maker's number and a second number, then the interface path, which is
// empty where the driver tells none.
const Device synth { "Microsoft GS Wavetable Synth", 1, 27, "" };
const Device keys { "Keys", 2, 5, "" };
// The three Plinx devices differ in nothing but their interface path, so once it is removed only
// their place in the list can tell them apart.
const Device plinxA { "Plinx", 0x7d, 1, "\\\\?\\usb#plinx-a" };
const Device plinxB { "Plinx", 0x7d, 1, "\\\\?\\usb#plinx-b" };
const Device plinxC { "Plinx", 0x7d, 1, "\\\\?\\usb#plinx-c" };
// This pair shares its name and its last number and has no path: the maker's number, 3 or 4, is
// the one difference a check can go by.
const Device usbFromOneMaker { "USB MIDI Interface", 3, 10, "" };
const Device usbFromAnother { "USB MIDI Interface", 4, 10, "" };

Device withoutInterface (Device device)
{
    // The device came by value, so the shared constants above keep their paths.
    device.interfacePath = {};
    return device;
}

/** winmm's devices by number, listed as JUCE lists them: the readable ones in order, a
    repeated name with "-2" …, identified by their interface where the driver tells one. */
Snapshot devices (std::vector<std::optional<Device>> numbered)
{
    juce::StringArray names, identifiers;

    // A device without a value is skipped in the list but keeps its number. With { synth, nullopt,
    // plinxA } the Plinx is second in the list, index 1, and has number 2.
    for (const auto& device : numbered)
    {
        if (device.has_value())
        {
            names.add (device->name);
            identifiers.add (device->interfacePath.isNotEmpty() ? device->interfacePath : device->name);
        }
    }

    // The first of a repeated name stays bare and the next gets "-2": Plinx, Plinx-2. Names and
    // identifiers are numbered separately, so two pedals with different paths get a "-2" in the
    // name but keep their identifiers, while two without paths get it in both.
    names.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));
    identifiers.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));
    // The devices are moved away here, so this has to follow the loop that reads them. The list is
    // filled afterwards from the two arrays, which run in step.
    Snapshot snapshot { {}, std::move (numbered) };

    for (int i = 0; i < names.size(); ++i)
        snapshot.listed.add ({ names[i], identifiers[i] });

    return snapshot;
}

/** As the user chose it from a list of these devices. */
juce::MidiDeviceInfo listedAt (const Snapshot& snapshot, int index)
{
    // The index is the place in the list, not winmm's number. Taking the entry from the snapshot
    // brings along any "-2" that was added to it.
    return snapshot.listed[index];
}
} // namespace

TEST (WinMmDecisions, FindsTheNumberOfTheListedDeviceOnlyWhereTheListAndTheNumbersAgree)
{
    const auto twoPlinxes = devices ({ withoutInterface (plinxA), withoutInterface (plinxB) });
    // For these three the list is built from the earlier devices and the numbers are then
    // replaced, as if the two had been read on either side of a change.
    auto listReadBeforeAnUnplug = devices ({ synth, keys });
    listReadBeforeAnUnplug.numbered = { synth };
    auto listReadBeforeAPlugIn = devices ({ synth, plinxA });
    listReadBeforeAPlugIn.numbered = { keys, synth, plinxA };
    // Still two devices on both sides, so comparing the counts would not notice the change; the
    // devices themselves have to be compared.
    auto listReadBeforeASwap = devices ({ synth, keys });
    listReadBeforeASwap.numbered = { synth, plinxA };

    struct Case
    {
        const char* what;
        Snapshot snapshot;
        juce::MidiDeviceInfo chosen;
        int number;
    };

    // A number of -1 means that none can be relied on. After the plug-in the Plinx could still be
    // found, at number 2, but the list puts it second and no longer matches the numbers, so the
    // answer is -1 all the same. The name alone does not do either: the identifier has to match
    // too.
    const Case cases[] = {
        { "the second device", devices ({ synth, plinxA }), { "Plinx", plinxA.interfacePath }, 1 },
        { "after a device JUCE leaves out, its capabilities unreadable",
          devices ({ synth, std::nullopt, plinxA }),
          { "Plinx", plinxA.interfacePath },
          2 },
        { "the second of two alike, named with -2", twoPlinxes, listedAt (twoPlinxes, 1), 1 },
        { "the first of two alike", twoPlinxes, listedAt (twoPlinxes, 0), 0 },
        { "not listed", devices ({ synth, plinxA }), { "Plinx", plinxB.interfacePath }, -1 },
        { "listed under another identifier", devices ({ synth, plinxA }), { "Plinx", "Plinx" }, -1 },
        { "no devices at all", devices ({}), { "Plinx", plinxA.interfacePath }, -1 },
        { "numbers read after an unplug", listReadBeforeAnUnplug, { "Keys", "Keys" }, -1 },
        { "numbers read after a plug-in", listReadBeforeAPlugIn, { "Plinx", plinxA.interfacePath }, -1 },
        { "numbers read after one device took another's place", listReadBeforeASwap, { "Keys", "Keys" }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WinMmDecisions::numberOf (c.snapshot, c.chosen), c.number) << c.what;
}

TEST (WinMmDecisions, AcceptsAnOpenedOutputOnlyWhenItIsTheChosenDevice)
{
    const auto synthAndPlinx = devices ({ synth, plinxA });
    const auto twoPlinxes = devices ({ plinxA, plinxB });
    const auto twoPlinxesUntold = devices ({ withoutInterface (plinxA), withoutInterface (plinxB) });

    struct Case
    {
        const char* what;
        Snapshot before; // read before the open, which takes the chosen device's number here
        Snapshot after; // read after it
        juce::MidiDeviceInfo chosen;
        Device opened; // as the open handle describes itself
        bool accepted;
    };

    // Three things have to agree: the snapshot before, the handle and the snapshot after. With {
    // synth, keys, plinxA, usb } the Plinx has number 2; once keys is unplugged, 2 is the USB
    // interface, and the handle shows it. When { A, B } becomes { B, C }, number 1 is still a
    // second Plinx, so only the path gives the swap away, from the later snapshot if the handle
    // tells none. A matching handle is refused too when the number holds another device
    // afterwards.
    const Case cases[] = {
        { "nothing changed", synthAndPlinx, synthAndPlinx, listedAt (synthAndPlinx, 1), plinxA, true },
        { "nothing changed, the handle telling no interface", synthAndPlinx, synthAndPlinx, listedAt (synthAndPlinx, 1),
          withoutInterface (plinxA), true },
        { "nothing changed, two alike told apart by name only", twoPlinxesUntold, twoPlinxesUntold,
          listedAt (twoPlinxesUntold, 1), withoutInterface (plinxB), true },
        { "a device plugged in at the top just before the open", synthAndPlinx, devices ({ keys, synth, plinxA }),
          listedAt (synthAndPlinx, 1), synth, false },
        { "an earlier device unplugged just before the open",
          devices ({ synth, keys, plinxA, usbFromOneMaker }),
          devices ({ synth, plinxA, usbFromOneMaker }),
          { "Plinx", plinxA.interfacePath },
          usbFromOneMaker,
          false },
        { "the chosen pedal swapped for one alike just before the open", twoPlinxes, devices ({ plinxB, plinxC }),
          listedAt (twoPlinxes, 1), plinxC, false },
        { "the same, the handle telling no interface", twoPlinxes, devices ({ plinxB, plinxC }),
          listedAt (twoPlinxes, 1), withoutInterface (plinxC), false },
        { "the chosen device unplugged just after the open", synthAndPlinx, devices ({ synth, keys }),
          listedAt (synthAndPlinx, 1), plinxA, false },
        { "the handle names another maker's device of the same name",
          devices ({ usbFromOneMaker }),
          devices ({ usbFromOneMaker }),
          { "USB MIDI Interface", "USB MIDI Interface" },
          usbFromAnother,
          false },
        { "the number held another maker's device of the same name after the open",
          devices ({ usbFromOneMaker }),
          devices ({ usbFromAnother }),
          { "USB MIDI Interface", "USB MIDI Interface" },
          usbFromOneMaker,
          false },
        { "the handle names another interface", synthAndPlinx, synthAndPlinx, listedAt (synthAndPlinx, 1), plinxB,
          false },
    };

    for (const auto& c : cases)
    {
        // Worked out from the earlier snapshot alone, as a caller would before opening; the later
        // one serves only to confirm it.
        const auto number = WinMmDecisions::numberOf (c.before, c.chosen);
        EXPECT_EQ (WinMmDecisions::openedTheChosenDevice (c.before, c.after, c.chosen, number, c.opened), c.accepted)
            << c.what;
    }
}

namespace
{
/** An output whose driver answers from a script, the last answer again once it runs out,
    and that notes every call. */
class ScriptedOutput : public WinMmDecisions::OutputCalls
{
public:
    ScriptedOutput (std::vector<Answer> unprepareAnswers, std::vector<Answer> closeAnswers)
        : unprepares (std::move (unprepareAnswers)),
          closes (std::move (closeAnswers))
    {
    }

    // Nothing is reset and nothing waits: reset and pause are just noted, so tests with many
    // attempts take no time.
    void reset() override { calls.add ("reset"); }
    Answer unprepare() override { return next ("unprepare", unprepares, unprepared); }
    Answer close() override { return next ("close", closes, closed); }
    void pause() override { calls.add ("pause"); }

    // One list for all four calls, so a test sees their order across kinds and not just how often
    // each came.
    juce::StringArray calls;

private:
    Answer next (const char* call, const std::vector<Answer>& script, size_t& used)
    {
        calls.add (call);
        // The script { stillPlaying, done } gives index 0, then 1, then 1 again for good. A script
        // needs at least one answer: for an empty one, size() - 1 would wrap round to a huge
        // index.
        return script[juce::jmin (used++, script.size() - 1)];
    }

    std::vector<Answer> unprepares, closes;
    // Counted apart, so that unprepare calls do not use up answers meant for close.
    size_t unprepared = 0, closed = 0;
};

juce::String repeated (const juce::String& calls, int times)
{
    juce::StringArray all;

    // Joined by single blanks with none at the end, as the noted calls are. No repeats give an
    // empty text, so the expected texts built from attempts - 1 below hold for two attempts or
    // more.
    for (int i = 0; i < times; ++i)
        all.add (calls);

    return all.joinIntoString (" ");
}

constexpr auto done = Answer::done;
constexpr auto stillPlaying = Answer::stillPlaying;
constexpr auto failed = Answer::failed;
} // namespace

TEST (WinMmDecisions, FreesAMessageOnlyOnceTheDriverHasGivenItBack)
{
    // Taken from the code under test, so the expected calls follow when the number of attempts is
    // changed.
    const auto attempts = WinMmDecisions::attemptsToTakeBack;

    struct Case
    {
        const char* what;
        bool resetFirst; // the message was not taken in time
        std::vector<Answer> unprepare;
        bool freed;
        juce::String calls;
    };

    // The answers lead three ways: done ends it with the message freed, stillPlaying brings a
    // pause and another try, and failed ends it at once without a retry. There is no pause after
    // the last try, hence attempts - 1 pairs and a lone unprepare. A reset comes once, before the
    // first try, and is not repeated.
    const Case cases[] = {
        // A reset sends note-offs: never after a message that went out.
        { "sent, given back at once", false, { done }, true, "unprepare" },
        { "sent, given back a moment later", false, { stillPlaying, done }, true, "unprepare pause unprepare" },
        { "not taken in time, given back by the reset", true, { done }, true, "reset unprepare" },
        { "not taken in time, given back a moment after the reset",
          true,
          { stillPlaying, stillPlaying, done },
          true,
          "reset unprepare pause unprepare pause unprepare" },
        { "not taken in time and never given back",
          true,
          { stillPlaying },
          false,
          "reset " + repeated ("unprepare pause", attempts - 1) + " unprepare" },
        { "sent, and the header never given back",
          false,
          { stillPlaying },
          false,
          repeated ("unprepare pause", attempts - 1) + " unprepare" },
        { "the driver refuses to unprepare", true, { failed }, false, "reset unprepare" },
    };

    for (const auto& c : cases)
    {
        // The close script is there only because the class needs one; a call to close would show
        // up in the noted calls and fail the comparison.
        ScriptedOutput output (c.unprepare, { done });
        EXPECT_EQ (WinMmDecisions::takeBackBuffer (output, c.resetFirst), c.freed) << c.what;
        EXPECT_EQ (output.calls.joinIntoString (" "), c.calls) << c.what;
    }
}

TEST (WinMmDecisions, ClosesAnOutputThatStillHoldsABufferAfterAResetAndReportsOneThatStaysOpen)
{
    const auto attempts = WinMmDecisions::attemptsToTakeBack;

    struct Case
    {
        const char* what;
        std::vector<Answer> close;
        bool closed;
        juce::String calls;
    };

    // A reset comes only after a close that found a buffer still held, and is repeated before each
    // further try. The last try is followed by neither reset nor pause, and a refused close is not
    // tried again.
    const Case cases[] = {
        { "closed at once, without a reset", { done }, true, "close" },
        { "closed once a held buffer is handed back", { stillPlaying, done }, true, "close reset pause close" },
        { "a buffer held for good", { stillPlaying }, false, repeated ("close reset pause", attempts - 1) + " close" },
        { "the close refused", { failed }, false, "close" },
    };

    for (const auto& c : cases)
    {
        ScriptedOutput output ({ done }, c.close);
        EXPECT_EQ (WinMmDecisions::closeOutput (output), c.closed) << c.what;
        EXPECT_EQ (output.calls.joinIntoString (" "), c.calls) << c.what;
    }
}

TEST (WinMmDecisions, ReadsTheUsbUnitFromADevicesInterfacePath)
{
    const juce::String midiClass = "{6994ad04-93ef-11d0-a3cc-00a0c9223196}";

    struct Case
    {
        const char* what;
        juce::String path;
        // In the order socket, serial number, vendor id, product id. In each case below just one
        // of the first two is filled.
        UsbIdentity expected;
    };

    // The part after the ids is the instance. With an MI_ part, or in the form of 5&1a2b3c4d&0&3,
    // it goes to the socket; otherwise it is the serial number. A blunt test for '&' would not do,
    // as A&B-2 shows. The ids are hexadecimal in either case, and what follows the interface
    // class, \global, \wave or nothing, makes no difference.
    const Case cases[] = {
        { "an interface of a composite device: its instance comes from where it hangs",
          "\\\\?\\USB#VID_1209&PID_0001&MI_01#7&2a1b3c4d&0&0001#" + midiClass + "\\global",
          { "7&2a1b3c4d&0&0001", "", 0x1209, 0x0001 } },
        { "in lower case, as the driver may give it",
          "\\\\?\\usb#vid_abcd&pid_00ef&mi_00#8&1f00&0&0000#" + midiClass + "\\wave",
          { "8&1f00&0&0000", "", 0xabcd, 0x00ef } },
        { "a device of one interface with a serial number",
          "\\\\?\\USB#VID_1209&PID_0001#PLX0002#" + midiClass + "\\global",
          { "", "PLX0002", 0x1209, 0x0001 } },
        { "a device of one interface without a serial number: an instance of Windows's own",
          "\\\\?\\USB#VID_1209&PID_0001#5&1a2b3c4d&0&3#" + midiClass,
          { "5&1a2b3c4d&0&3", "", 0x1209, 0x0001 } },
        { "a serial number with '&' that is not an instance of Windows's own",
          "\\\\?\\USB#VID_1209&PID_0001#A&B-2#" + midiClass,
          { "", "A&B-2", 0x1209, 0x0001 } },
        { "the kernel's form of the prefix", "\\??\\USB#VID_1209&PID_0002#0007#" + midiClass,
          { "", "0007", 0x1209, 0x0002 } },
    };

    for (const auto& c : cases)
    {
        const auto usb = WinMmDecisions::identityOfInterfacePath (c.path);
        EXPECT_EQ (c.expected, usb) << c.what << ": socket \"" << usb.socket << "\", serial \"" << usb.serialNumber
                                    << "\", " << usb.idsText();
    }

    // Twins of one model in two sockets are two units; one of them found again is the same.
    const auto one = WinMmDecisions::identityOfInterfacePath (cases[0].path);
    // The same ids and interface as the first case with another instance, so the socket is all
    // that separates the two units.
    const auto twin = WinMmDecisions::identityOfInterfacePath (
        "\\\\?\\USB#VID_1209&PID_0001&MI_01#7&5e6f7a8b&0&0001#" + midiClass + "\\global");
    EXPECT_FALSE (one.isSameUnit (twin));
    EXPECT_TRUE (one.isSameUnit (WinMmDecisions::identityOfInterfacePath (cases[0].path)));
}

TEST (WinMmDecisions, APathThatIsNoUsbDevicesNamesNoUnit)
{
    const juce::String midiClass = "{6994ad04-93ef-11d0-a3cc-00a0c9223196}";

    struct Case
    {
        const char* what;
        juce::String path;
    };

    // Most of these paths come close to a good one and lack a single part. The Bluetooth path has
    // vendor and product ids but not the USB prefix, and PID_00012 must not be cut down to 0001.
    const Case cases[] = {
        { "none at all", "" },
        { "the device's name, as JUCE uses it without an interface", "Plinx" },
        { "a software device", "\\\\?\\ROOT#MEDIA#0000#" + midiClass + "\\global" },
        { "Bluetooth", "\\\\?\\BTHENUM#{0000110b-0000-1000-8000-00805f9b34fb}_VID&0001004c_PID&0001#8&1&0#" + midiClass },
        { "no vendor id", "\\\\?\\USB#PID_0001&MI_01#7&2a1b3c4d&0&0001#" + midiClass },
        { "a product id of five digits", "\\\\?\\USB#VID_1209&PID_00012#0002#" + midiClass },
        { "no instance", "\\\\?\\USB#VID_1209&PID_0001##" + midiClass },
        { "no interface class after the instance", "\\\\?\\USB#VID_1209&PID_0001#0002" },
    };

    for (const auto& c : cases)
    {
        const auto usb = WinMmDecisions::identityOfInterfacePath (c.path);
        // Compared with a default identity as a whole, so ids read before the path turned out to
        // be unusable must not remain in the result.
        EXPECT_EQ (UsbIdentity(), usb) << c.what << ": socket \"" << usb.socket << "\", serial \"" << usb.serialNumber
                                       << "\"";
    }
}
