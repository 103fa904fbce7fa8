#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

/** The real Brellomat binary, started as a process of its own with extra environment
    variables, and watched or stopped from the test. */
class AppProcess
{
public:
    AppProcess (std::vector<std::string> arguments, std::map<std::string, std::string> environment = {});
    ~AppProcess();

    bool isRunning();

    /** The exit status once the process has ended within the time, else nothing.
        A process ended by a signal gives 128 + the signal's number. */
    std::optional<int> waitForExit (int timeoutMilliseconds);

    /** Ends the process (SIGTERM, then SIGKILL) and returns when it is gone. */
    void kill();

    /** What the process wrote to its standard error so far. */
    std::string standardError() const;

private:
    pid_t pid = -1;
    std::optional<int> exitStatus;
    std::string stderrPath;
};

/** Runs a shell command and returns its standard output, trimmed. */
std::string runCommand (const std::string& command);

/** Polls a shell command until its output is not empty or the time runs out. */
std::string waitForCommandOutput (const std::string& command, int timeoutMilliseconds = 15000);

/** Clicks the close button in the JUCE title bar of a 650 pixel wide main window. */
void pressCloseButton (const std::string& window);
