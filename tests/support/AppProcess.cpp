/*
 * Runs a program as a child process for the tests and polls it, and the shell commands around it,
 * against deadlines. The constructor builds the argument list, environment, descriptors and signal
 * state, then spawns; after that, pid and exitStatus hold the process's whole state. Everything
 * that asks whether it has ended goes through waitForExit, the one place that reaps the child and
 * records its status. A failed start leaves pid at -1, which turns the later calls into no-ops.
 * The free functions at the end poll conditions or shell output in the same way.
 */
#include "AppProcess.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

AppProcess::AppProcess (std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                        const std::string& terminal, std::vector<std::string> launcher, std::string program,
                        const ProcessSetup& setup)
{
    // Only names are picked here; the child's own open creates the files. With a terminal or a
    // passed descriptor that file never appears, and reading it gives an empty string.
    stdoutPath = juce::File::createTempFile (".stdout").getFullPathName().toStdString();
    stderrPath = juce::File::createTempFile (".stderr").getFullPathName().toStdString();

    // The X libraries that JUCE loads at run time and unloads at exit leave allocations that
    // LeakSanitizer can only show as "<unknown module>"; leaks in the project's own code are
    // caught in-process by the unit tests instead.
    if (environment.count ("ASAN_OPTIONS") == 0)
    {
        const auto* inherited = std::getenv ("ASAN_OPTIONS");
        // Appended last because the sanitizer lets a later option win: an inherited
        // "detect_leaks=1" becomes "detect_leaks=1:detect_leaks=0". With nothing inherited, the
        // leading colon is just a separator.
        environment["ASAN_OPTIONS"] = std::string (inherited != nullptr ? inherited : "") + ":detect_leaks=0";
    }

    std::vector<std::string> env;

    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto name = entry.substr (0, entry.find ('='));

        // Names in the map are skipped even when their value is empty, which is how a variable
        // gets removed; it also keeps a name from appearing twice.
        if (environment.count (name) == 0)
            env.push_back (entry);
    }

    for (const auto& [name, value] : environment)
        if (!value.empty())
            env.push_back (name + "=" + value);

    // The launcher goes in second so that it ends up in front: launcher, its options, program,
    // then the arguments.
    arguments.insert (arguments.begin(), program);
    arguments.insert (arguments.begin(), launcher.begin(), launcher.end());

    // These hold bare pointers into the strings of arguments and env, so neither vector may change
    // from here until the spawn.
    std::vector<char*> argv, envp;

    for (auto& a : arguments)
        argv.push_back (a.data());

    for (auto& e : env)
        envp.push_back (e.data());

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    if (terminal.empty())
    {
        if (setup.standardOutput >= 0)
            posix_spawn_file_actions_adddup2 (&actions, setup.standardOutput, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                              0644);

        if (setup.standardError >= 0)
            posix_spawn_file_actions_adddup2 (&actions, setup.standardError, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                              0644);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, terminal.c_str(), O_WRONLY | O_NOCTTY, 0);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    }

    // File actions run in the order they were added, so the closes come last; an open or dup2
    // after them would bring the descriptor back.
    for (const auto fd : setup.closed)
        posix_spawn_file_actions_addclose (&actions, fd);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t stopSignals, blocked;
    sigemptyset (&stopSignals);
    sigemptyset (&blocked);

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaddset (&stopSignals, signalNumber);

    for (const auto signalNumber : setup.blockedSignals)
        sigaddset (&blocked, signalNumber);

    // Ignored signals and the signal mask both survive an exec, so a test run with SIGINT ignored
    // would otherwise pass that on. The mask is set even when empty, to clear an inherited one.
    posix_spawnattr_setsigdefault (&attributes, &stopSignals);
    posix_spawnattr_setsigmask (&attributes, &blocked);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Found on the PATH: a launcher is named by its command. The binary is looked at first,
    // since a launcher would only report it missing on its own standard error.
    if (access (program.c_str(), X_OK) != 0)
        startProblem = "the app binary " + program + " is not there to run (" + std::strerror (errno) +
                       "); build the Brellomat target";
    else if (const auto error = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
             error != 0)
        startProblem = std::string ("could not start ") + argv[0] + ": " + std::strerror (error);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (!startProblem.empty())
    {
        // ADD_FAILURE records the failure without leaving the constructor, so the object must stay
        // usable; pid -1 sees to that.
        pid = -1;
        ADD_FAILURE() << startProblem;
    }
}

AppProcess::~AppProcess()
{
    kill();
    std::remove (stdoutPath.c_str());
    std::remove (stderrPath.c_str());
}

bool AppProcess::isRunning()
{
    // The last test asks whether the optional is empty, not whether the status is zero: a process
    // that exited with 0 counts as ended.
    return pid > 0 && !exitStatus && !waitForExit (0);
}

std::optional<int> AppProcess::waitForExit (int timeoutMilliseconds)
{
    // A child can be reaped only once, so later calls answer from the stored status.
    if (exitStatus || pid <= 0)
        return exitStatus;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    for (;;)
    {
        int status = 0;

        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            // A process ended by SIGTERM (15) gives 143.
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return exitStatus;
        }

        // Checked after waitpid, so a timeout of 0 still looks once.
        if (juce::Time::getMillisecondCounter() >= end)
            return std::nullopt;

        juce::Thread::sleep (20);
    }
}

void AppProcess::signal (int signalNumber)
{
    // Once reaped, the number may belong to another process, so nothing is sent to it any more.
    if (pid > 0 && !exitStatus)
        ::kill (pid, signalNumber);
}

void AppProcess::kill()
{
    if (pid <= 0 || exitStatus)
        return;

    ::kill (pid, SIGTERM);

    if (!waitForExit (5000))
    {
        ::kill (pid, SIGKILL);
        // SIGKILL cannot be caught; this wait collects the status so that no zombie stays behind.
        waitForExit (5000);
    }
}

std::string AppProcess::standardOutput() const
{
    return juce::File (stdoutPath).loadFileAsString().toStdString();
}

std::string AppProcess::standardError() const
{
    return juce::File (stderrPath).loadFileAsString().toStdString();
}

std::string AppProcess::state()
{
    if (!startProblem.empty())
        return "never started: " + startProblem;

    // This call also stores the exit status that the last return reads.
    if (isRunning())
        return "still running (pid " + std::to_string (pid) + "), its threads:\n" + threads() +
               "its standard error:\n" + standardError();

    return "ended with status " + std::to_string (exitStatus.value_or (-1)) + "; its standard error:\n" +
           standardError();
}

std::string AppProcess::threads() const
{
    // Where each thread waits, for a process that should have ended: its name, its state and
    // the kernel function it sleeps in.
    return runCommand ("for t in /proc/" + std::to_string (pid) + "/task/*; do "
                       "echo \"  $(cat $t/comm) $(awk '{print $3}' $t/stat) $(cat $t/wchan)\"; done 2>/dev/null") +
           "\n";
}

std::vector<std::string> launcherHeldToFilePermissions()
{
    if (geteuid() != 0)
        return {};

    // Without them in the bounding set, root's exec of the binary gains none of them.
    return { "setpriv", "--bounding-set=-all", "--inh-caps=-all" };
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (!condition())
    {
        // One more look after the deadline, since the condition may have come true since the last
        // one.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::Thread::sleep (50);
    }

    return true;
}

std::string runCommand (const std::string& command)
{
    std::string output;

    if (auto* pipe = popen ((command + " 2>/dev/null").c_str(), "r"))
    {
        char buffer[512];

        // fread gives 0 at the end of the stream, once the command has closed its output.
        while (auto n = fread (buffer, 1, sizeof (buffer), pipe))
            output.append (buffer, n);

        pclose (pipe);
    }

    return juce::String (output).trim().toStdString();
}

std::string waitForCommandOutput (const std::string& command, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    for (;;)
    {
        auto output = runCommand (command);

        // The deadline is checked only between runs, so the command runs at least once and a slow
        // one can overrun the time.
        if (!output.empty() || juce::Time::getMillisecondCounter() >= end)
            return output;

        juce::Thread::sleep (100);
    }
}
