// Two USB-MIDI pedals of one model at once: the same vendor, product and strings, so the same
// port name "Plinx MIDI 1", at the ends of two emulated cables (UsbPedal units 0 and 1, one on
// each of dummy_hcd's two controller pairs), apart only by their serial numbers and sockets.
// The real binary must tell them apart by what the system says of each unit. One pair is made
// for all the cases here. Needs what the USB cases need (scripts/test-alsa.sh).

#include "CaseKit.h"
#include "UsbPedal.h"
#include "support/AppProcess.h"
#include "support/Bytes.h"
#include "support/TempFolder.h"
#include "support/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

namespace
{
/** A short file image: the units, not the pace, are what these cases are about. */
const std::vector<size_t> twinImageLengths { 9, 160, 2000, 300, 9 };

/** One line of --list-ports: "<id>\t<name>\t<what the unit is>…". */
struct ListedLine
{
    int id = -1;
    std::string name;
    std::string unit; // the fields after the name, as printed
};

// Runs the app once with --list-ports and parses its standard output. A wrong exit code is only an
// EXPECT, so whatever was printed is still parsed and the caller's print() can show it. Text
// before the first tab must begin with a number, or std::stoi throws and the case fails on the
// exception.
std::vector<ListedLine> listingOf (const Program& program = {})
{
    AppProcess lister ({ "--list-ports" }, {}, {}, program.launcher, program.binary);
    EXPECT_EQ (lister.waitForExit (patience), 0) << lister.standardError();
    std::vector<ListedLine> lines;
    std::istringstream text (lister.standardOutput());

    for (std::string line; std::getline (text, line);)
    {
        // std::getline cuts at the line feed alone. A carriage return left behind would end up in
        // the last field and spoil the exact comparisons of unit.
        if (!line.empty() && line.back() == '\r') // the Windows program's text lines
            line.pop_back();

        const auto tab = line.find ('\t');

        if (tab == std::string::npos)
            continue;

        // Worked through for "3\tPlinx MIDI 1\tUSB 1-1\tserial X": tab is 1 and nameEnd 14, so the
        // name is the 14 - 1 - 1 = 12 characters from 2, and unit is all from 15 on, its inner tab
        // kept. With no second tab the name runs to the end of the line and unit is empty.
        const auto nameEnd = line.find ('\t', tab + 1);
        lines.push_back ({ std::stoi (line.substr (0, tab)),
                           line.substr (tab + 1, nameEnd == std::string::npos ? std::string::npos : nameEnd - tab - 1),
                           nameEnd == std::string::npos ? std::string() : line.substr (nameEnd + 1) });
    }

    return lines;
}

std::string print (const std::vector<ListedLine>& lines)
{
    std::string text;

    for (const auto& line : lines)
        text += std::to_string (line.id) + " | " + line.name + " | " + line.unit + "\n";

    return text;
}

/** The twins' lines: those whose name contains the pedals' port name. */
std::vector<ListedLine> twinLines (const std::vector<ListedLine>& lines, const std::string& portName)
{
    std::vector<ListedLine> found;

    // Looser than equality, so a program that adds to the port name still has its lines found. A
    // case that needs the exact name compares it itself.
    for (const auto& line : lines)
        if (line.name.find (portName) != std::string::npos)
            found.push_back (line);

    return found;
}

/** Whether the record's entry names this pedal's unit, as the host sees it now. */
testing::AssertionResult namesUnit (const juce::var& entry, const UsbPedal& pedal)
{
    // A missing property of a juce::var reads as a void one, whose text is empty. An entry without
    // "usb" therefore gives "{socket , serial , :}" and fails the comparison below, with no check
    // of its own.
    const auto& usb = entry["usb"];
    const auto expected = "{socket " + pedal.socket() + ", serial " + pedal.serialNumber() + ", 1d6b:0104}";
    const auto got = "{socket " + usb["socket"].toString().toStdString() + ", serial " +
                     usb["serial"].toString().toStdString() + ", " + usb["vendorId"].toString().toStdString() + ":" +
                     usb["productId"].toString().toStdString() + "}";

    if (got != expected)
        return testing::AssertionFailure() << "the record names " << got << ", the pedal is " << expected;

    return testing::AssertionSuccess();
}

// The pair is shared by all cases, while the image, its messages and the temporary folder are new
// for each. SetUp puts the shared pair back into a known state, so no case depends on how the one
// before it ended.
class TwinPedals : public testing::Test
{
protected:
    // Runs once, before the first case. Whether the pedals came up is not asked here but in each
    // SetUp, where a fatal failure keeps the case's body from running.
    static void SetUpTestSuite()
    {
        for (int unit = 0; unit < 2; ++unit)
            twins[unit] = std::make_unique<UsbPedal> (unit);
    }

    // Lets the pedals go while the test program is still fully running, not during the destruction
    // of statics at its exit.
    static void TearDownTestSuite()
    {
        for (auto& twin : twins)
            twin = nullptr;
    }

    void SetUp() override
    {
        for (auto& twin : twins)
        {
            if (twin->isUnplugged())
            {
                // A case that failed between unplug() and plugIn() leaves its pedal pulled;
                // without this, every later case would fail too.
                ASSERT_TRUE (twin->plugIn()) << twin->problem();
            }

            ASSERT_TRUE (twin->isReady()) << twin->problem();
            twin->forget();
        }

        // Choosing by socket, and the sockets in the listing and the record, prove something only
        // if the two differ.
        ASSERT_NE (twins[0]->socket(), twins[1]->socket()) << "the twins share a socket";
        image = sysexImage (twinImageLengths);
        sent = splitMessages (image);
        ASSERT_TRUE (imageFile.replaceWithData (image.data(), image.size()));
    }

    /** Every message of the image reached the pedal, whole and in order, and nothing else. */
    void expectWholeImage (const UsbPedal& pedal)
    {
        ASSERT_TRUE (waitUntil ([&] { return pedal.messages().size() >= sent.size(); })) << whatCame (pedal, sent);
        // The wait above ends as soon as enough messages are there, so it cannot show one too
        // many. The count is compared for equality only after this.
        settle (pedal);
        expectReceived (pedal.messages(), sent, sent.size(), Pace::unchecked);
        EXPECT_EQ (pedal.messages().size(), sent.size());
        EXPECT_EQ (pedal.unfinishedBytes(), 0u);
        EXPECT_EQ (pedal.strayEvents(), 0);
    }

    // That nothing comes has no event to wait for. The cases call this after the other pedal has
    // its whole image, when anything sent to the wrong one should have shown up.
    static void expectNothing (const UsbPedal& pedal)
    {
        settle (pedal);
        EXPECT_TRUE (pedal.messages().empty())
            << pedal.serialNumber() << " got " << pedal.messages().size() << " messages";
        EXPECT_EQ (pedal.unfinishedBytes(), 0u);
    }

    std::string fileArgument() const { return imageFile.getFullPathName().toStdString(); }

    // Static, so that SetUpTestSuite can fill it and the lambdas in the case tables, which capture
    // nothing, can read it.
    static inline std::unique_ptr<UsbPedal> twins[2];
    const TempFolder files;
    // Must stay below files, which its initialiser uses: members are initialised in the order of
    // their declaration.
    const juce::File imageFile = files.file ("twins.syx");
    Bytes image;
    Messages sent;
};

TEST_F (TwinPedals, ListPortsTellsThemApartByTheirUnits)
{
    const auto name = twins[0]->portName();
    ASSERT_EQ (name, twins[1]->portName());

    const auto all = listingOf();
    const auto lines = twinLines (all, name);
    ASSERT_EQ (lines.size(), 2u) << print (all);

    for (const auto& twin : twins)
    {
        // Put together just as ListedLine keeps the rest of a line, tabs included. A count of
        // exactly 1 for each twin rules out both a unit left out and two lines that claim the same
        // one.
        const auto fields = "USB " + twin->socket() + "\tserial " + twin->serialNumber() + "\t1d6b:0104";
        const auto count =
            std::count_if (lines.begin(), lines.end(),
                           [&] (const ListedLine& line) { return line.name == name && line.unit == fields; });
        EXPECT_EQ (count, 1) << "no line with \"" << fields << "\" in\n" << print (all);
    }

    // The Windows program under Wine: what Wine's winmm tells of each device's interface. It
    // may tell nothing (no identity), but never one unit for both.
    const WineEndsWithTheCase wineEnds { true };
    const auto program = windowsProgram();
    ASSERT_FALSE (program.binary.empty()) << "BRELLOMAT_WINDOWS_APP names no Brellomat.exe";
    const auto underWine = listingOf (program);
    const auto wineLines = twinLines (underWine, name);
    ASSERT_EQ (wineLines.size(), 2u) << print (underWine);

    // Passed over only if both lines lack an identity. If one has it and the other does not, the
    // texts differ and the check holds; it fails when both lines name the same unit.
    if (wineLines[0].unit != "no USB identity" || wineLines[1].unit != "no USB identity")
    {
        EXPECT_NE (wineLines[0].unit, wineLines[1].unit) << print (underWine);
    }

    // Either answer passes, so the log is where to see which one Wine gave.
    std::cout << "[ twins    ] under Wine: \"" << wineLines[0].unit << "\" and \"" << wineLines[1].unit << "\""
              << std::endl;
}

TEST_F (TwinPedals, OneChosenByItsUnitGetsTheImageAndItsTwinNothing)
{
    struct Case
    {
        const char* what;
        int chosen;
        std::function<std::vector<std::string>()> option;
    };

    const Case cases[] = {
        { "by serial number", 1,
          [] {
              return std::vector<std::string> { "--serial", twins[1]->serialNumber() };
          } },
        { "by serial number, case ignored", 0,
          []
          {
              // Lower case makes this a test of its own only where the serial number has letters
              // in it.
              return std::vector<std::string> { "--serial",
                                                juce::String (twins[0]->serialNumber()).toLowerCase().toStdString() };
          } },
        { "by socket", 0,
          [] {
              return std::vector<std::string> { "--usb-port", twins[0]->socket() };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (auto& twin : twins)
            twin->forget();

        // The unit alone names the pedal: beside --output it would name one more.
        std::vector<std::string> arguments { "--autoupdate" };

        for (const auto& argument : c.option())
            arguments.push_back (argument);

        arguments.insert (arguments.end(), { "--file", fileArgument() });
        AppProcess app (arguments, { { "DISPLAY", "" } });
        ASSERT_EQ (app.waitForExit (patience), 0) << app.standardError();
        // An ASSERT in a helper returns from that helper alone; the macro around the call ends the
        // case as well.
        ASSERT_NO_FATAL_FAILURE (expectWholeImage (*twins[c.chosen]));
        // With two units, 1 - chosen is the other one: 1 gives 0 and 0 gives 1.
        expectNothing (*twins[1 - c.chosen]);
        EXPECT_NE (lineWith (app.standardError(), "serial " + twins[c.chosen]->serialNumber()), "")
            << app.standardError();
        EXPECT_EQ (lineWith (app.standardError(), "ALSA lib"), "") << app.standardError();
    }
}

TEST_F (TwinPedals, BothAtOnceTheRecordNamesEachUnit)
{
    struct Case
    {
        const char* what;
        std::function<std::vector<std::string>()> options;
    };

    const Case cases[] = {
        { "every port of the name",
          [] {
              return std::vector<std::string> { "--output-all", twins[0]->portName() };
          } },
        { "both serial numbers",
          [] {
              return std::vector<std::string> { "--serial", twins[0]->serialNumber(), "--serial",
                                                twins[1]->serialNumber() };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (auto& twin : twins)
            twin->forget();

        // Both rounds use the same path. The second must again find 2 entries, so a record that
        // was added to, with 4, would fail.
        const auto record = files.file ("both.json");
        std::vector<std::string> arguments { "--autoupdate" };

        for (const auto& argument : c.options())
            arguments.push_back (argument);

        arguments.insert (arguments.end(),
                          { "--report", record.getFullPathName().toStdString(), "--file", fileArgument() });
        AppProcess app (arguments, { { "DISPLAY", "" } });
        ASSERT_EQ (app.waitForExit (patience), 0) << app.standardError();
        EXPECT_NE (lineWith (app.standardError(), "2 pedals: 2 completed"), "") << app.standardError();

        for (const auto& twin : twins)
            ASSERT_NO_FATAL_FAILURE (expectWholeImage (*twin));

        const auto json = juce::JSON::parse (record);
        ASSERT_EQ (json["pedals"].size(), 2) << record.loadFileAsString();

        for (const auto& twin : twins)
        {
            // The order of the entries is left open: each twin is looked for by its serial number.
            // Were one unit named in both entries, its count would be 2 and its twin's 0, and both
            // would fail.
            int naming = 0;

            for (int k = 0; k < 2; ++k)
            {
                const auto& entry = json["pedals"][k];

                if (entry["usb"]["serial"].toString().toStdString() != twin->serialNumber())
                    continue;

                ++naming;
                EXPECT_TRUE (namesUnit (entry, *twin));
                EXPECT_EQ (entry["port"].toString().toStdString(), twin->portName());
                EXPECT_EQ (entry["result"].toString(), "completed");
                EXPECT_EQ ((int) entry["messagesSent"], (int) sent.size());
            }

            EXPECT_EQ (naming, 1) << twin->serialNumber() << " in " << record.loadFileAsString();
        }
    }
}

TEST_F (TwinPedals, TheWindowChoosesThePickedTwinAgainWhenItIsBackAndItsTwinNeverGetsAnything)
{
    auto& chosen = *twins[1];
    auto& other = *twins[0];
    // The id comes from a separate run of the app before the window opens, so the ports must not
    // change between this listing and the pick.
    const auto lines = twinLines (listingOf(), chosen.portName());
    const auto picked =
        std::find_if (lines.begin(), lines.end(),
                      [&] (const ListedLine& line)
                      { return line.unit.find ("serial " + chosen.serialNumber()) != std::string::npos; });
    ASSERT_NE (picked, lines.end()) << print (lines);

    AppProcess app ({ "--file", fileArgument() }, { { "BRELLOMAT_ALERTS", "stderr" } });
    const auto window = waitForMainWindow (app);
    ASSERT_FALSE (window.empty());
    const auto state = [&] { return "ports now:\n" + print (listingOf()) + "\n" + app.state(); };

    ASSERT_TRUE (pickOutputPort (window, picked->id));
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << state();
    ASSERT_TRUE (pressUpdateButtonUntil (window, [&] { return !chosen.messages().empty(); })) << state();
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (chosen));

    // Pulled, while its twin of the same name stays: the window must not take the twin for it.
    ASSERT_TRUE (chosen.unplug()) << chosen.problem();
    // The button must be seen to lose its green before the pedal returns. Otherwise the wait after
    // plugIn() could be met by the old state, with nothing chosen again.
    ASSERT_TRUE (waitUntil ([&] { return !updateButtonIsGreen (window); })) << "the window kept the pulled pedal";
    // Cleared while the pedal is out: the check for no messages then shows that coming back sends
    // nothing by itself, and the next press is not taken as done because of the first image's
    // messages.
    chosen.forget();
    ASSERT_TRUE (chosen.plugIn()) << chosen.problem();
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << "the pedal back was not chosen";
    EXPECT_TRUE (chosen.messages().empty());

    ASSERT_TRUE (pressUpdateButtonUntil (window, [&] { return !chosen.messages().empty(); })) << state();
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (chosen));
    // This twin was last cleared in SetUp, so the check spans both updates and the time its double
    // was away.
    expectNothing (other);

    EXPECT_EQ (app.standardError().find ("alert"), std::string::npos) << app.standardError();
    pressCloseButton (window);
    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (0)) << app.state();
}

TEST_F (TwinPedals, TheStationOverBothNamesTheUnitOfEveryUpdate)
{
    auto& replugged = *twins[0];
    auto& stays = *twins[1];
    const auto record = files.file ("station.json");
    AppProcess app ({ "--autoupdate", "--watch", "--output-all", replugged.portName(), "--report",
                      record.getFullPathName().toStdString(), "--file", fileArgument() },
                    { { "DISPLAY", "" } });
    // Reads the file afresh at each call. A record not there yet, or not yet valid JSON, parses to
    // a void value of size 0, so the waits simply go on.
    const auto entries = [&] { return juce::JSON::parse (record)["pedals"].size(); };

    // Both there as it starts: both updated.
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (replugged));
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (stays));
    ASSERT_TRUE (waitUntil ([&] { return entries() == 2; })) << record.loadFileAsString() << app.standardError();

    // One pulled and plugged back: that one again, and its twin nothing more.
    ASSERT_TRUE (replugged.unplug()) << replugged.problem();
    // Has to come before plugIn(), since the station starts the next update unasked: clearing
    // later could lose its first messages, and not clearing would let the first image pass for the
    // second.
    replugged.forget();
    stays.forget();
    ASSERT_TRUE (replugged.plugIn()) << replugged.problem();
    ASSERT_NO_FATAL_FAILURE (expectWholeImage (replugged));
    ASSERT_TRUE (waitUntil ([&] { return entries() == 3; })) << record.loadFileAsString() << app.standardError();
    expectNothing (stays);

    app.signal (SIGTERM);
    EXPECT_EQ (app.waitForExit (patience), std::optional<int> (0)) << app.standardError();
    // The sum counts updates, not units: two of the replugged pedal and one of the other.
    EXPECT_NE (lineWith (app.standardError(), "3 pedals: 3 completed"), "") << app.standardError();

    const auto json = juce::JSON::parse (record);
    ASSERT_EQ (json["pedals"].size(), 3) << record.loadFileAsString();
    int replugs = 0, stayed = 0;

    for (int k = 0; k < 3; ++k)
    {
        const auto& entry = json["pedals"][k];
        EXPECT_EQ (entry["result"].toString(), "completed");
        const auto serial = entry["usb"]["serial"].toString().toStdString();
        // Any serial number other than that of the pedal that stayed is taken for the replugged
        // one; namesUnit() below then fails if it belongs to neither.
        auto& pedal = serial == stays.serialNumber() ? stays : replugged;
        (serial == stays.serialNumber() ? stayed : replugs)++;
        EXPECT_TRUE (namesUnit (entry, pedal)) << "pedal " << k;
    }

    EXPECT_EQ (replugs, 2) << record.loadFileAsString();
    EXPECT_EQ (stayed, 1) << record.loadFileAsString();
}
} // namespace
