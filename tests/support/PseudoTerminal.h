#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

/** A pseudo-terminal: a process that opens its terminal side (path()) writes to a terminal,
    and what it writes is collected as the terminal received it, on a thread of its own. */
class PseudoTerminal
{
public:
    /** columns: the terminal's width, as a terminal window gives it; 0 leaves it unset (0 by 0). */
    explicit PseudoTerminal (int columns = 0);
    ~PseudoTerminal();

    std::string path() const { return terminalPath; }

    /** Gives the terminal a new width, as a terminal window does when it is resized. */
    void setColumns (int columns);

    /** Everything received so far. The terminal writes a line feed as CR LF. */
    std::string received() const;

private:
    int controller = -1; // the side the test reads
    int terminal = -1; // held open, so that reading waits rather than fails between writers
    std::string terminalPath;
    mutable std::mutex lock;
    std::string text; // guarded by lock
    std::atomic<bool> stopping { false };
    std::thread reader;
};
