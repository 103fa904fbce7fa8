#pragma once

#include "Patience.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

/** How the process starts beyond its arguments and environment, as a shell line, a service
    manager or a parent that blocks signals may start it. */
struct ProcessSetup
{
    int standardOutput = -1; // a descriptor of the test's that becomes standard output, in place of the file
    int standardError = -1; // a descriptor of the test's that becomes standard error, in place of the file
    std::vector<int> closed; // of the standard descriptors 0, 1 and 2, those it starts without ("2>&-")
    std::vector<int> blockedSignals; // held back from its start on, pending until it lets them in
};

/** The real Brellomat binary, started as a process of its own with extra environment
    variables (a variable given an empty value is removed), and watched or stopped from the
    test. Its standard output and error go to files, or both to a terminal when one is named
    (the terminal side of a PseudoTerminal). A launcher, if given, is a command that is run
    with the binary and its arguments after it, and that replaces itself by them. The binary
    is this build's Brellomat unless another program is named (the Windows one, for Wine).
    The stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) start at their default action and unblocked,
    whatever the test's own are, unless the setup blocks some.

    A process that cannot be started (the binary missing, the launcher not found) fails the
    running test at once with the reason, and then reads as never running or ending. */
class AppProcess
{
public:
    AppProcess (std::vector<std::string> arguments, std::map<std::string, std::string> environment = {},
                const std::string& terminal = {}, std::vector<std::string> launcher = {},
                std::string program = BRELLOMAT_APP, const ProcessSetup& setup = {});
    ~AppProcess();

    bool isRunning();

    pid_t processId() const { return pid; }

    /** The exit status once the process has ended within the time, else nothing.
        A process ended by a signal gives 128 + the signal's number. */
    std::optional<int> waitForExit (int timeoutMilliseconds);

    /** Sends the process a signal, as a terminal or a service manager would. */
    void signal (int signalNumber);

    /** Ends the process (SIGTERM, then SIGKILL) and returns when it is gone. */
    void kill();

    /** What the process wrote to its standard output and error so far. */
    std::string standardOutput() const;
    std::string standardError() const;

    /** For a failure message: why it never started, that it runs, or how it ended and what
        it wrote to standard error (an app without a display says so there). */
    std::string state();

    /** Each of its threads while it runs, one a line: name, state and where in the kernel it
        waits. */
    std::string threads() const;

private:
    std::string startProblem; // empty once started
    pid_t pid = -1;
    std::optional<int> exitStatus;
    std::string stdoutPath, stderrPath;
};

/** A launcher that holds the binary to file permissions even when the test runs as root, by
    dropping the capabilities that let root read anything; none when not running as root. */
std::vector<std::string> launcherHeldToFilePermissions();

/** Polls the condition until it holds or the time runs out; its last value. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = patience);

/** Runs a shell command and returns its standard output, trimmed. */
std::string runCommand (const std::string& command);

/** Polls a shell command until its output is not empty or the time runs out. */
std::string waitForCommandOutput (const std::string& command, int timeoutMilliseconds = patience);
