/*
 * Reads the port list a program prints, and judges an upload by what reached the pedal: content
 * and order first, then the gaps between messages. Since bytes can still arrive after the program
 * has ended, the stop check waits for the exit, lets the pedal settle and only then counts. It
 * holds the same interruption against the exit status, the error output and the JSON record, so
 * that all of these must agree. The text helpers build the failure messages and the wording the
 * checks look for.
 */
#include "CaseKit.h"

#include "support/AppProcess.h"
#include "support/MessageChecks.h"
#include "support/Pauses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

Program windowsProgram()
{
    // getenv gives null for an unset variable, and a std::string must not be built from null,
    // hence the empty path below.
    const auto* exe = std::getenv ("BRELLOMAT_WINDOWS_APP");
    return { { BRELLOMAT_WINE_RUN, "start", "/wait", "/b", "/unix" }, exe != nullptr ? exe : "" };
}

std::map<std::string, int> listedPorts (const Program& program)
{
    AppProcess lister ({ "--list-ports" }, {}, {}, program.launcher, program.binary);
    // Generous: Wine's first start in the emulated guest, with its device services looking at
    // the USB bus, has taken over two minutes on a busy machine.
    EXPECT_EQ (lister.waitForExit (patience), 0);

    // Keyed by name, so of two ports with the same name the later line's id stays.
    std::map<std::string, int> ports;
    std::istringstream lines (lister.standardOutput());

    for (std::string line; std::getline (lines, line);)
    {
        if (!line.empty() && line.back() == '\r') // the Windows program's text lines
            line.pop_back();

        // "<id>\t<name>\t<what the unit is>...": the name is the second field.
        if (const auto tab = line.find ('\t'); tab != std::string::npos)
        {
            // For "3\tVirMIDI 1-0\tx" the tabs are at 1 and 13, so the name is the 11 characters
            // from 2 on. Without a second tab it runs to the end of the line.
            const auto nameEnd = line.find ('\t', tab + 1);
            ports[line.substr (tab + 1, nameEnd == std::string::npos ? std::string::npos : nameEnd - tab - 1)]
                = std::stoi (line.substr (0, tab));
        }
    }

    EXPECT_FALSE (ports.empty()) << "no ports listed:\n" << lister.standardOutput() << lister.standardError();
    return ports;
}

WineEndsWithTheCase::~WineEndsWithTheCase()
{
    // The second command waits until the server is gone, and the semicolon runs it even when the
    // kill fails.
    if (used)
        runCommand ("wineserver --kill 2>&1; wineserver --wait 2>&1");
}

void expectReceived (const std::vector<Pedal::Message>& received, const Messages& sent, size_t count, Pace pace)
{
    // Keeps the iterator below inside sent. A failed ASSERT leaves only this function; the caller
    // goes on.
    ASSERT_LE (count, sent.size());
    ASSERT_TRUE (messagesAre (bytesOfEach (received), Messages (sent.begin(), sent.begin() + (long) count)));

    if (pace == Pace::unchecked)
        return;

    // The pause depends on the size of the message before it, hence sent[i - 1]. Microseconds
    // times 1000 compare with the pedal's nanoseconds. A count of 0 or 1 has no gap to check.
    for (size_t i = 1; i < count; ++i)
    {
        ASSERT_GE (received[i].nanoseconds - received[i - 1].nanoseconds,
                   shortestGapMicroseconds (sent[i - 1].size(), pace == Pace::full) * 1000)
            << "gap before message " << i;
    }
}

void settle (const Pedal& pedal)
{
    // Counting unfinished bytes too makes a long message that is still growing count as activity.
    auto state = [&] { return std::make_pair (pedal.messages().size(), pedal.unfinishedBytes()); };
    auto last = state();
    int quiet = 0;

    // Ten equal looks in a row end the wait, and any change starts them again: if the last change
    // shows at the 7th look, it returns after the 17th, at about 1.7 s. After 30 s it gives up
    // without reporting a failure.
    for (int waited = 0; waited < 30000 && quiet < 1000; waited += 100)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const auto now = state();
        quiet = now == last ? quiet + 100 : 0;
        last = now;
    }
}

namespace
{
std::string lengthList (const std::vector<size_t>& lengths)
{
    std::string list;

    for (size_t i = 0; i < lengths.size() && i < 40; ++i)
        list += (i == 0 ? "" : ", ") + std::to_string (lengths[i]);

    return lengths.size() > 40 ? list + ", ..." : list;
}

std::string signalName (int signal)
{
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "?";
}
} // namespace

std::string whatCame (const Pedal& pedal, const Messages& sent)
{
    const auto received = pedal.messages();
    std::ostringstream text;
    text << "the pedal got " << received.size() << " of " << sent.size() << " messages";

    if (sent.size() <= 40)
    {
        std::vector<size_t> sentLengths;

        for (const auto& message : sent)
            sentLengths.push_back (message.size());

        text << " (" << lengthList (lengthsOf (received)) << " bytes; sent " << lengthList (sentLengths) << ")";
    }

    text << "; cut short (another message began before its end): " << pedal.cutMessages().size();

    if (!pedal.cutMessages().empty())
        text << " (after " << lengthList (pedal.cutMessages()) << " bytes)";

    text << "; unfinished at the end: " << pedal.unfinishedBytes() << " bytes; stray: " << pedal.strayEvents();

    if (const auto strayed = pedal.strayBytes(); !strayed.empty())
    {
        text << " (outside any message:" << std::hex << std::uppercase;

        // The cast prints a number instead of a character, and the added zero keeps two digits:
        // 0x0A comes out as 0A.
        for (const auto byte : strayed)
            text << ' ' << (byte < 0x10 ? "0" : "") << (int) byte;

        text << std::dec << (strayed.size() < (size_t) pedal.strayEvents() ? " ..." : "") << ")";
    }

    return text.str();
}

std::string lineWith (const std::string& text, const std::string& words)
{
    std::istringstream lines (text);

    for (std::string line; std::getline (lines, line);)
        if (line.find (words) != std::string::npos)
            return line;

    return {};
}

void expectStoppedMidMessage (AppProcess& app, Pedal& pedal, const Messages& sent, int stopSignal,
                              const juce::File& record, Pace pace, const std::function<std::string()>& describe)
{
    // Set on the thread that runs the callback and read on this one, and only after the signal has
    // been sent.
    std::atomic<bool> signalled { false };
    pedal.whileMessageComes (1,
                             [&]
                             {
                                 app.signal (stopSignal);
                                 signalled = true;
                             });
    // Generous: the guest runs without hardware acceleration.
    const auto sentMidMessage =
        waitUntil ([&] { return signalled.load() || app.waitForExit (0).has_value(); }, patience) && signalled;
    // The callback refers to locals of this call, so it is replaced before the ASSERT below can
    // return.
    pedal.whileMessageComes (0, {});
    ASSERT_TRUE (sentMidMessage) << "the second message was never seen on its way: " << describe() << "\n"
                                 << app.standardError();
    const auto status = app.waitForExit (patience);
    settle (pedal);
    const auto came = describe();
    // For SIGTERM, 15, this is 143. An exit that never came leaves the optional empty, which fails
    // here as well.
    EXPECT_EQ (status, std::optional<int> (128 + stopSignal)) << came << "\n" << app.standardError();

    // The message on its way went out whole, and nothing after it.
    EXPECT_EQ (pedal.messages().size(), 2u) << came;
    // If only one message came, the count drops to 1 and that one is still compared, while the
    // check above reports the missing one.
    expectReceived (pedal.messages(), sent, std::min<size_t> (pedal.messages().size(), 2), pace);
    EXPECT_EQ (pedal.unfinishedBytes(), 0u) << came;

    // The app's wording, sought in both its error output and the record's reason: "interrupted by
    // SIGINT after 2 of 5 messages, each sent whole" for five messages.
    const auto interrupted = "interrupted by " + signalName (stopSignal) + " after 2 of " +
                             std::to_string (sent.size()) + " messages, each sent whole";
    EXPECT_NE (lineWith (app.standardError(), interrupted), "") << app.standardError();

    const auto json = juce::JSON::parse (record);
    ASSERT_TRUE (json.isObject()) << record.loadFileAsString();
    EXPECT_EQ (json["result"].toString(), "interrupted");
    EXPECT_EQ (json["interruptedBy"].toString().toStdString(), signalName (stopSignal));
    EXPECT_EQ ((int) json["exitStatus"], 128 + stopSignal);
    const auto* pedals = json["pedals"].getArray();
    // The null test comes first, as getArray gives null when "pedals" is missing or no array.
    ASSERT_TRUE (pedals != nullptr && pedals->size() == 1) << record.loadFileAsString();
    EXPECT_EQ ((*pedals)[0]["result"].toString(), "interrupted");
    EXPECT_EQ ((juce::int64) (*pedals)[0]["messagesSent"], 2);
    // With bigSecondMessage this is 9 + 30000 = 30009, so a count that stopped inside the second
    // message falls short.
    EXPECT_EQ ((juce::int64) (*pedals)[0]["bytesSent"], (juce::int64) (sent[0].size() + sent[1].size()));
    EXPECT_TRUE ((*pedals)[0]["reason"].toString().contains (interrupted)) << record.loadFileAsString();
}
