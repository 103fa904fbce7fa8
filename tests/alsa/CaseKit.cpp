#include "CaseKit.h"

#include "support/AppProcess.h"
#include "support/MessageChecks.h"
#include "support/Pauses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

Program windowsProgram()
{
    const auto* exe = std::getenv ("BRELLOMAT_WINDOWS_APP");
    return { { BRELLOMAT_WINE_RUN, "start", "/wait", "/b", "/unix" }, exe != nullptr ? exe : "" };
}

std::map<std::string, int> listedPorts (const Program& program)
{
    AppProcess lister ({ "--list-ports" }, {}, {}, program.launcher, program.binary);
    // Generous: Wine's first start in the emulated guest, with its device services looking at
    // the USB bus, has taken over two minutes on a busy machine.
    EXPECT_EQ (lister.waitForExit (patience), 0);

    std::map<std::string, int> ports;
    std::istringstream lines (lister.standardOutput());

    for (std::string line; std::getline (lines, line);)
    {
        if (!line.empty() && line.back() == '\r') // the Windows program's text lines
            line.pop_back();

        if (const auto tab = line.find ('\t'); tab != std::string::npos)
            ports[line.substr (tab + 1)] = std::stoi (line.substr (0, tab));
    }

    EXPECT_FALSE (ports.empty()) << "no ports listed:\n" << lister.standardOutput() << lister.standardError();
    return ports;
}

WineEndsWithTheCase::~WineEndsWithTheCase()
{
    if (used)
        runCommand ("wineserver --kill 2>&1; wineserver --wait 2>&1");
}

void expectReceived (const std::vector<Pedal::Message>& received, const Messages& sent, size_t count, Pace pace)
{
    ASSERT_LE (count, sent.size());
    ASSERT_TRUE (messagesAre (bytesOfEach (received), Messages (sent.begin(), sent.begin() + (long) count)));

    if (pace == Pace::unchecked)
        return;

    for (size_t i = 1; i < count; ++i)
    {
        ASSERT_GE (received[i].nanoseconds - received[i - 1].nanoseconds,
                   shortestGapMicroseconds (sent[i - 1].size(), pace == Pace::full) * 1000)
            << "gap before message " << i;
    }
}
