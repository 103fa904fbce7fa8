#pragma once

// What the cases against the kernel's sequencer share: the programs they start, the ports
// those list, and the check of what a pedal received.

#include "Pedal.h"
#include "support/Bytes.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using Messages = std::vector<Bytes>;

/** How a program is started: this build's binary, or another one through a launcher. */
struct Program
{
    std::vector<std::string> launcher;
    std::string binary = BRELLOMAT_APP;
};

/** The Windows program under Wine, whose MIDI (winmm) goes to the same ALSA sequencer
    through its own client. `start /wait` ends with the program's exit status: Wine started
    on the program itself ended with a segmentation fault after the program had exited, every
    time the program had used the sequencer, and the status was lost with it. */
Program windowsProgram();

/** The output ports as `Brellomat --list-ports` prints them: id by name. */
std::map<std::string, int> listedPorts (const Program& program = {});

/** Wine's own processes (its server, its desktop, its device host) may outlive the program
    for a while; they are ended with the case, so that the next one starts on a quiet guest. */
struct WineEndsWithTheCase
{
    bool used;
    ~WineEndsWithTheCase();
};

enum class Form
{
    window, ///< --outputid, under the X display
    noDisplay, ///< --output with the port's name, and no X display at all
    windowsUnderWine, ///< Brellomat.exe, its ports and --outputid under Wine, in its window
    windowsUnderWineWithoutAWindow ///< Brellomat.exe --no-window under Wine, the port by name
};

enum class Pace
{
    unchecked, ///< the pedal's times are not the app's
    full, ///< 15 ms after each message
    normal ///< n / 3 + 10 ms after a message of n bytes
};

/** The first count messages sent, each whole and in order, and no sooner after the one
    before than its pause allows, less 1 ms for the app's millisecond counter. */
void expectReceived (const std::vector<Pedal::Message>& received, const Messages& sent, size_t count, Pace pace);

/** Waits until nothing more reaches the pedal for a second: bytes the app handed over before
    it ended may still be on their way to the pedal. */
void settle (const Pedal& pedal);

/** What came, for failure messages: the messages and their lengths against those sent, and
    what came outside whole messages. */
std::string whatCame (const Pedal& pedal, const Messages& sent);

/** The first line of the text that contains the words, or "". */
std::string lineWith (const std::string& text, const std::string& words);

class AppProcess;

/** The messages of a file whose second one is many times any buffer on the way. */
inline const std::vector<size_t> bigSecondMessage { 9, 30000, 9, 30000, 9 };

/** Without a window, with --report to record, the app updates the pedal with a file whose
    second message is many times any buffer on the way. stopSignal comes from the pedal's
    receiving thread as that message begins to arrive: it must arrive whole, and nothing after
    it; status 128 + the signal, and the last line and the record say the update was
    interrupted after 2 messages, each sent whole. describe tells what came, for failures. */
void expectStoppedMidMessage (AppProcess& app, Pedal& pedal, const Messages& sent, int stopSignal,
                              const juce::File& record, Pace pace, const std::function<std::string()>& describe);
