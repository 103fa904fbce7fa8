// One pedal, chosen once: random runs of what a user and the system do (ports plugged in,
// pulled, twins, picks, presses, the wait's end, an alert closed, an upload's end, a stop
// signal), played on the window's panel and on the update without a window, each checked as
// it ends: every port got nothing or the image's messages from the first, whole or cut
// short; only a port the user chose got anything; and the status text, the exit status, the
// last line and the record say "completed" only where a port got the whole image.
//
// Seeded: BRELLOMAT_PROPERTY_SEED and BRELLOMAT_PROPERTY_RUNS ask for other runs than the
// quick one (scripts/fuzz.sh property). A failure prints the run's seed, its command line
// and every event with what it did.

#include "app/MainWindow.h"
#include "core/Alerts.h"
#include "core/ProcessState.h"
#include "unattended/HeadlessUpdate.h"
#include "unattended/RunRecord.h"
#include "support/MessageChecks.h"
#include "support/PanelProbe.h"
#include "support/TempFolder.h"
#include "support/UploadRig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace
{
//==============================================================================
// How a run names its ports' units, plugs new ones in and reads the panel's list.

/** The three ports of every run, each with a unit of its own, so that a twin (another unit
    under the same name) can be told apart. */
void describeStartingPorts (TestMidiService& service)
{
    for (int k = 0; k < 3; ++k)
    {
        UsbIdentity usb;
        usb.serialNumber = "000" + juce::String (k + 1);
        usb.vendorId = 0x1209;
        usb.productId = 0x0001;
        service.describeOutput (k, "Virtual Out " + juce::String (k + 1), usb);
    }
}

/** A new port at this position under this name, a unit of its own (this serial number). */
int plugInNewPort (TestMidiService& service, int position, const juce::String& name, const juce::String& serial)
{
    UsbIdentity usb;
    usb.serialNumber = serial;
    usb.vendorId = 0x1209;
    usb.productId = 0x0001;
    return service.plugInOutput (position, name, usb);
}

/** The system's identifiers of the ports the panel's selector lists, in its order. */
juce::StringArray listedIdentifiers (const MidiInterfaceClass& transport)
{
    juce::StringArray identifiers;

    for (const auto& port : transport.getOutputPorts())
        identifiers.add (port.device.identifier);

    return identifiers;
}

//==============================================================================
/** The index of a virtual output from its identifier: "virtual-out-3", or "virtual-out-3-2"
    once plugged in again, is 2; -1 for anything else. */
int indexOfIdentifier (const juce::String& identifier)
{
    if (!identifier.startsWith ("virtual-out-"))
        return -1;

    return identifier.fromFirstOccurrenceOf ("virtual-out-", false, false)
               .upToFirstOccurrenceOf ("-", false, false)
               .getIntValue()
           - 1;
}

/** The tests' ports, announcing each change the moment the run makes it, as the Linux
    sequencer does: the panel and the wait look at the ports at once, not at their next poll
    up to a second later, and a run waits for that look as it waits for any message. */
class AnnouncingPorts : public TestMidiService
{
public:
    AnnouncingPorts()
        : TestMidiService (3, 0)
    {
    }

    std::unique_ptr<PortChangeAnnouncements> announcePortChanges (std::function<void()> onChange) override
    {
        return std::make_unique<Subscription> (*this, std::move (onChange));
    }

    void announce()
    {
        const std::lock_guard<std::mutex> guard (subscribersLock);

        for (auto* subscription : subscribers)
            subscription->onChange();
    }

private:
    struct Subscription : PortChangeAnnouncements
    {
        Subscription (AnnouncingPorts& p, std::function<void()> call)
            : ports (p),
              onChange (std::move (call))
        {
            const std::lock_guard<std::mutex> guard (ports.subscribersLock);
            ports.subscribers.insert (this);
        }

        ~Subscription() override
        {
            const std::lock_guard<std::mutex> guard (ports.subscribersLock);
            ports.subscribers.erase (this);
        }

        AnnouncingPorts& ports;
        std::function<void()> onChange;
    };

    std::mutex subscribersLock;
    std::set<Subscription*> subscribers;
};

//==============================================================================
enum class Kind
{
    plugIn, // a port plugged back in, or a new one
    unplug,
    plugTwin, // a port with the name of one of the first three, another unit
    pick, // a port picked in the selector, when the user can
    press, // the update button, when the user can
    waitEnds, // the --wait's seconds run out
    alertClosed, // the alert the start raised is dismissed
    uploadEnds, // the upload under way runs on to its end
    stop // SIGTERM
};

const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::plugIn: return "plug in";
        case Kind::unplug: return "unplug";
        case Kind::plugTwin: return "plug a twin";
        case Kind::pick: return "pick";
        case Kind::press: return "press update";
        case Kind::waitEnds: return "the wait ends";
        case Kind::alertClosed: return "close the alert";
        case Kind::uploadEnds: return "the upload ends";
        case Kind::stop: return "SIGTERM";
    }

    return "?";
}

struct Event
{
    Kind kind;
    juce::uint32 choice; // which port, which item, how far the next upload goes first: read as the event is applied
};

enum class Form
{
    window, // the window, picked and pressed by the user
    windowUnattended, // the window under --autoupdate
    withoutWindow // HeadlessUpdate
};

enum class StartAlert
{
    none,
    fileMissing, // the built-in image stands in, after the alert (window); nothing sent (without)
    severalPedals // the window refuses, after the alert, and the user may pick a port
};

/** One run: how the app is started, what happens to the ports before, and the events after. */
struct Scenario
{
    juce::uint64 seed = 0;
    Form form = Form::window;
    int target = 1; // --output "Virtual Out <target>"
    int waitSeconds = 0; // 0: no --wait
    bool report = false;
    StartAlert alert = StartAlert::none;
    std::vector<Event> before, after; // before: port events only

    static Scenario make (juce::uint64 seed, Form form)
    {
        std::mt19937_64 random (seed);
        const auto below = [&] (int n) { return (int) (random() % (juce::uint64) n); };
        Scenario s;
        s.seed = seed;
        s.form = form;
        s.target = 1 + below (3);

        if (form != Form::window)
        {
            const int waits[] = { 0, 0, 60, 60, 1 };
            s.waitSeconds = waits[below (5)];
            s.report = below (2) == 0;
            // The missing file brings the built-in image's 297 messages: seldom, for the time.
            const auto alert = below (form == Form::windowUnattended ? 12 : 8);
            s.alert = alert == 0 ? StartAlert::fileMissing
                      : alert == 1 && form == Form::windowUnattended ? StartAlert::severalPedals
                                                                     : StartAlert::none;
        }

        const Kind portKinds[] = { Kind::unplug, Kind::unplug, Kind::plugIn, Kind::plugTwin };

        for (int i = below (3); i > 0; --i)
            s.before.push_back ({ portKinds[below (4)], (juce::uint32) random() });

        std::vector<std::pair<Kind, int>> weights { { Kind::plugIn, 3 }, { Kind::unplug, 3 }, { Kind::plugTwin, 1 },
                                                    { Kind::uploadEnds, 3 }, { Kind::stop, 1 } };

        if (form != Form::withoutWindow)
        {
            weights.push_back ({ Kind::pick, 5 });
            weights.push_back ({ Kind::press, 5 });
        }

        if (s.waitSeconds == 1)
            weights.push_back ({ Kind::waitEnds, 2 });

        if (s.alert != StartAlert::none && form == Form::windowUnattended)
            weights.push_back ({ Kind::alertClosed, 3 });

        int total = 0;

        for (const auto& w : weights)
            total += w.second;

        for (int i = 2 + below (10); i > 0; --i)
        {
            auto r = below (total);
            auto kind = weights.back().first;

            for (const auto& w : weights)
            {
                if (r < w.second)
                {
                    kind = w.first;
                    break;
                }

                r -= w.second;
            }

            s.after.push_back ({ kind, (juce::uint32) random() });

            // A user who picks a port often presses update next.
            if (kind == Kind::pick && below (2) == 0)
                s.after.push_back ({ Kind::press, (juce::uint32) random() });
        }

        return s;
    }

    juce::String targetName() const { return "Virtual Out " + juce::String (target); }
};

/** The image a run sends: six messages, each with bytes of its own, so that a port's
    messages begin again with the first wherever another upload began; 90 ms at full speed. */
const Bytes smallImage = sysexImage ({ 9, 40, 100, 9, 30, 9 });

//==============================================================================
/** One run of a scenario on the tests' ports, kept as the ports and the model see it. */
class Run
{
public:
    explicit Run (const Scenario& s)
        : scenario (s)
    {
        describeStartingPorts (ports);

        for (int k = 1; k <= 3; ++k)
            model.push_back ({ "Virtual Out " + juce::String (k), true });

        ports.onSend = [this] { ++sends; };
        imageFile = folder.file ("small.syx");
        imageFile.replaceWithData (smallImage.data(), smallImage.size());
        recordFile = folder.file ("record.json");
    }

    /** Plays the scenario; the failures of the invariant, "" when it held. */
    juce::String play()
    {
        for (const auto& event : scenario.before)
            applyPortEvent (event);

        // The pedal the command line names, as the start finds it: the one port of that name,
        // or with a wait the first that comes under it while the start waits.
        const auto named = presentNamed (scenario.targetName());
        commandLinePortFound = scenario.form != Form::window && named.size() == 1;

        if (commandLinePortFound)
        {
            chosen.insert (named[0]);
            choices.push_back ({ VirtualMidiService::nowMicroseconds(), named[0] });
        }

        started = true;

        runFirst = firstMessagesFor ((juce::uint32) scenario.seed);
        return scenario.form == Form::withoutWindow ? playWithoutWindow() : playWindow();
    }

    /** What the ports got, for the tally of a series of runs: "whole", "cut short" or "nothing". */
    juce::String portsGot() const
    {
        bool any = false;

        for (size_t i = 0; i < model.size(); ++i)
        {
            for (const auto& attempt : attemptsOf ((int) i))
            {
                if (attempt == splitMessages (image()))
                    return "whole";

                any = true;
            }
        }

        return any ? "cut short" : "nothing";
    }

    juce::String transcript() const
    {
        juce::String text;
        text << "seed " << juce::String (scenario.seed) << ", command line: " << commandLine().joinIntoString (" ")
             << "\n";

        for (const auto& line : log)
            text << "  " << line << "\n";

        return text;
    }

private:
    struct PortModel
    {
        juce::String name;
        bool present;
    };

    juce::StringArray commandLine() const
    {
        juce::StringArray arguments;

        if (scenario.form == Form::window)
            return { "--file", imageFile.getFullPathName() };

        arguments.add ("--autoupdate");

        if (scenario.form == Form::withoutWindow)
            arguments.add ("--no-window");

        arguments.addArray ({ "--output", scenario.targetName() });

        if (scenario.alert == StartAlert::severalPedals)
            arguments.addArray ({ "--output", "Virtual Out 9" });

        if (scenario.waitSeconds > 0)
            arguments.addArray ({ "--wait", juce::String (scenario.waitSeconds) });

        if (scenario.report)
            arguments.addArray ({ "--report", recordFile.getFullPathName() });

        // Last: the path is the rest of the line.
        arguments.addArray ({ "--file", scenario.alert == StartAlert::fileMissing
                                            ? folder.file ("missing.syx").getFullPathName()
                                            : imageFile.getFullPathName() });
        return arguments;
    }

    const Bytes& image() const { return usesBuiltInImage() ? builtIn : smallImage; }
    bool usesBuiltInImage() const { return scenario.alert == StartAlert::fileMissing && scenario.form == Form::windowUnattended; }

    int firstMessagesFor (juce::uint32 choice) const
    {
        // At least one, so that a port has had a message when the run goes on; at most all
        // but the last, so that the events after may come during the upload. A send holds
        // the transport, which the panel needs for nearly anything: an upload cannot be held
        // mid-way while the panel acts, and the image's pauses (15 ms each) are the time in
        // which the next events come.
        const auto messages = (juce::uint32) splitMessages (image()).size();
        return 1 + (int) (choice % (messages - 1));
    }

    std::vector<int> presentNamed (const juce::String& name) const
    {
        std::vector<int> found;

        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].present && model[i].name == name)
                found.push_back ((int) i);

        return found;
    }

    /** Lets the app take in what is ready now: the ports' announcement, the wait's look,
        the upload's messages. */
    void settle()
    {
        for (int i = 0; i < 1000 && dispatchReadyMessages(); ++i)
        {
        }
    }

    bool applyPortEvent (const Event& event)
    {
        std::vector<int> present, unplugged;

        for (size_t i = 0; i < model.size(); ++i)
            (model[i].present ? present : unplugged).push_back ((int) i);

        const auto before = presentNamed (scenario.targetName());

        if (event.kind == Kind::unplug)
        {
            if (present.empty())
                return note (event, "skipped: no port to pull");

            const auto index = present[event.choice % present.size()];
            ports.unplugOutput (index);
            model[(size_t) index].present = false;
            note (event, "port " + juce::String (index + 1) + " " + model[(size_t) index].name.quoted());
        }
        else if (event.kind == Kind::plugIn && !unplugged.empty() && event.choice % 3 != 0)
        {
            const auto index = unplugged[(event.choice / 3) % unplugged.size()];
            ports.plugBackIn (index);
            model[(size_t) index].present = true;
            note (event, "port " + juce::String (index + 1) + " " + model[(size_t) index].name.quoted() + " back");
        }
        else
        {
            // Another pedal's name holds none of the command line's names, which --output would
            // otherwise find in it once its own port has gone.
            const auto name = event.kind == Kind::plugTwin ? "Virtual Out " + juce::String (1 + event.choice % 3)
                                                           : "Other Out " + juce::String ((int) model.size() + 1);
            const auto index = plugInNewPort (ports, (int) ((event.choice / 3) % (present.size() + 1)), name,
                                              "T" + juce::String ((int) model.size() + 1));
            model.push_back ({ name, true });
            note (event, "new port " + juce::String (index + 1) + " " + model.back().name.quoted());
        }

        // A port that comes under the name while the start waits for it is the one it waits for.
        const auto after = presentNamed (scenario.targetName());

        if (waitingForCommandLinePort() && before.empty() && !after.empty())
        {
            chosen.insert (after[0]);
            choices.push_back ({ VirtualMidiService::nowMicroseconds(), after[0] });
        }

        ports.announce();
        settle();
        return letTheUploadRun();
    }

    bool waitingForCommandLinePort() const
    {
        if (!started || scenario.waitSeconds == 0 || commandLinePortFound)
            return false;

        if (scenario.form == Form::withoutWindow)
            return *quitRequests == 0 && !uploadStarted();

        // Not while the start's alert is up: the pedal was chosen before it.
        return panel != nullptr && statusText().startsWith ("Waiting up to");
    }

    bool uploadStarted() const { return ports.getEvents().joinIntoString (",").contains ("open out"); }

    /** The upload that has just begun runs until it has sent its first messages or ended,
        before the run goes on. Without a window there is one upload in a run. */
    bool letTheUploadRun()
    {
        if (scenario.form == Form::withoutWindow)
            return !uploadStarted() || pumpMessagesUntil ([this] { return sends >= runFirst || *quitRequests > 0; });

        return panel == nullptr || pumpMessagesUntil ([this] {
                   return !uploadRunning() || (int) panel->panel->getProtocol().getTally().messagesSent >= runFirst;
               });
    }

    bool note (const Event& event, const juce::String& what)
    {
        log.add (juce::String (nameOf (event.kind)) + ": " + what);
        return true;
    }

    //==========================================================================
    juce::String statusText() const { return panel != nullptr ? panel->statusLabel().getText() : juce::String(); }

    bool uploadRunning() const { return panel->panel->getProtocol().isThreadRunning(); }

    /** Waits for the end of the upload under way, then for the panel to take it in. */
    bool letTheUploadEnd()
    {
        if (!pumpMessagesUntil ([this] { return !uploadRunning(); }))
            return false;

        settle();
        return true;
    }

    juce::String playWindow()
    {
        QuitWatch quitWatch (scenario.form == Form::windowUnattended);
        quitRequests = &quitWatch.requests;

        // However the run ends, the window goes while the quit requests are still counted,
        // and the alert handler with it.
        struct WindowGoes
        {
            Run& run;

            ~WindowGoes()
            {
                run.panel = nullptr;
                setAlertHandler ({});
                run.quitRequests = &run.noQuitWatch;
            }
        } windowGoes { *this };

        // The alert of the start is up while the events before its closing happen.
        setAlertHandler (
            [&] (const Alert& alert)
            {
                log.add ("alert: " + alert.message.upToFirstOccurrenceOf ("\n", false, false));

                if (panel != nullptr)
                    return; // dismissed at once: the window goes on

                alertUp = true;

                while (next < scenario.after.size() && scenario.after[next].kind != Kind::alertClosed)
                {
                    const auto& event = scenario.after[next++];

                    if (event.kind == Kind::plugIn || event.kind == Kind::unplug || event.kind == Kind::plugTwin)
                        applyPortEvent (event);
                    else
                        note (event, "skipped: the alert is up");
                }

                if (next < scenario.after.size())
                    note (scenario.after[next++], "");

                alertUp = false;
            });

        const auto runStart = juce::Time::currentTimeMillis();
        juce::String arguments;

        for (const auto& argument : commandLine())
            arguments << argument.quoted() << " ";

        panel = std::make_unique<PanelProbe> (arguments);

        if (scenario.form == Form::window)
            panel->panel->getFirmware().setFullSpeed (1);

        settle();

        if (!letTheUploadRun())
            return "the upload sent nothing\n";

        int stoppedBy = 0;

        while (next < scenario.after.size() && quitWatch.requests == 0)
        {
            const auto& event = scenario.after[next++];
            auto& update = panel->button ("update");
            auto& selector = panel->outputSelector();

            switch (event.kind)
            {
                case Kind::plugIn:
                case Kind::unplug:
                case Kind::plugTwin:
                    applyPortEvent (event);
                    break;

                case Kind::pick:
                {
                    if (!selector.isEnabled())
                    {
                        note (event, "skipped: the selector is off");
                        break;
                    }

                    // An item of the list as the user sees it; its id is the port's place in the panel's list.
                    const auto item = (int) (event.choice % (juce::uint32) selector.getNumItems());
                    const auto id = selector.getItemId (item);
                    const auto identifiers = listedIdentifiers (panel->transport());
                    const auto index = id >= 1 && id <= identifiers.size() ? indexOfIdentifier (identifiers[id - 1]) : -1;

                    if (index >= 0)
                        chosen.insert (index);

                    note (event, selector.getItemText (item).quoted() +
                                     (index >= 0 ? " (port " + juce::String (index + 1) + ")" : juce::String()));
                    selector.setSelectedId (id, juce::sendNotificationAsync);
                    settle();

                    // The choice is the port the selector shows now: one picked while an
                    // upload holds its port is refused, and the selector shows that port again.
                    const auto shownId = selector.getSelectedId();
                    const auto listedNow = listedIdentifiers (panel->transport());
                    const auto shown = shownId >= 1 && shownId <= listedNow.size() ? indexOfIdentifier (listedNow[shownId - 1]) : -1;
                    choices.push_back ({ VirtualMidiService::nowMicroseconds(), shown });
                    letTheUploadRun();
                    break;
                }

                case Kind::press:
                    if (!update.isEnabled())
                    {
                        note (event, "skipped: the button is off");
                        break;
                    }

                    if (!uploadRunning())
                        runFirst = firstMessagesFor (event.choice);

                    note (event, "");
                    panel->panel->buttonClicked (&update);
                    settle();

                    if (!letTheUploadRun())
                        return "the upload sent nothing\n";

                    break;

                case Kind::waitEnds:
                    if (!statusText().startsWith ("Waiting up to"))
                    {
                        note (event, "skipped: no wait");
                        break;
                    }

                    note (event, "");

                    if (!pumpMessagesUntil ([this] { return !statusText().startsWith ("Waiting up to"); }))
                        return "the wait did not end\n";

                    settle();

                    if (!letTheUploadRun())
                        return "the upload sent nothing\n";

                    break;

                case Kind::uploadEnds:
                    if (!uploadRunning())
                    {
                        note (event, "skipped: no upload");
                        break;
                    }

                    note (event, "");

                    if (!letTheUploadEnd())
                        return "the upload did not end\n";

                    runFirst = firstMessagesFor (event.choice);
                    break;

                case Kind::stop:
                    // As the application's stop signal watch does: the window's close.
                    note (event, "");
                    stoppedBy = SIGTERM;
                    panel->window.closeButtonPressed();
                    break;

                case Kind::alertClosed:
                    note (event, alertUp ? "" : "skipped: no alert");
                    break;
            }
        }

        // The user closes the window once the upload has ended, as the run ends.
        if (quitWatch.requests == 0)
        {
            if (uploadRunning() && !letTheUploadEnd())
                return "the upload did not end\n";

            if (quitWatch.requests == 0)
            {
                log.add ("the window is closed");
                panel->window.closeButtonPressed();
            }
        }

        settle();
        const auto status = statusText();
        log.add ("status: " + status);

        // What the application does as it quits (Application::shutdown): the status, then the record.
        panel->window.endUpload();
        auto failures = checkPorts();

        if (status.contains ("Update completed"))
            failures += checkCompletedOnLastPort ("the status says " + status.quoted());

        if (scenario.form == Form::windowUnattended)
        {
            const auto completed = panel->window.updateCompleted();
            const auto exitStatus = !completed ? 1 : panel->window.fileNotUsed() ? 2 : 0;
            log.add ("exit status " + juce::String (exitStatus));

            if (completed)
                failures += checkCompletedOnLastPort ("the exit status is " + juce::String (exitStatus));

            if (scenario.report && !panel->window.reportRefused())
            {
                auto record = runRecord ("window", runStart, stoppedBy);
                panel->window.describeUpdate (record, commandLine()[commandLine().indexOf ("--file") + 1],
                                              stoppedBy != 0 ? "interrupted by " + record.interruptionName
                                                             : juce::String ("stopped as the window was closed"));
                const auto problem = writeRunRecord (record, exitStatus, recordFile);

                if (problem.isNotEmpty())
                    failures += "the record was not written: " + problem + "\n";
                else
                    failures += checkRecord (exitStatus);
            }
        }

        return failures;
    }

    //==========================================================================
    juce::String playWithoutWindow()
    {
        QuitWatch quitWatch (true);
        quitRequests = &quitWatch.requests;
        const std::unique_ptr<std::FILE, int (*) (std::FILE*)> reportStream (std::tmpfile(), std::fclose);

        // However the run ends, the update goes while the quit requests are still counted.
        struct UpdateGoes
        {
            Run& run;
            std::unique_ptr<HeadlessUpdate> update;

            ~UpdateGoes()
            {
                update = nullptr;
                run.quitRequests = &run.noQuitWatch;
            }
        } updateGoes { *this, std::make_unique<HeadlessUpdate> (readArguments (commandLine()), reportStream.get(), false) };
        auto& update = updateGoes.update;

        if (update->start())
        {
            settle();

            if (!letTheUploadRun())
                return "the upload sent nothing\n";

            while (next < scenario.after.size() && quitWatch.requests == 0)
            {
                const auto& event = scenario.after[next++];

                switch (event.kind)
                {
                    case Kind::plugIn:
                    case Kind::unplug:
                    case Kind::plugTwin:
                        applyPortEvent (event);
                        break;

                    case Kind::waitEnds:
                        if (uploadStarted())
                        {
                            note (event, "skipped: no wait");
                            break;
                        }

                        note (event, "");

                        if (!pumpMessagesUntil ([&] { return quitWatch.requests > 0 || uploadStarted(); }))
                            return "the wait did not end\n";

                        settle();

                        if (!letTheUploadRun())
                            return "the upload sent nothing\n";

                        break;

                    case Kind::uploadEnds:
                        if (!uploadStarted())
                        {
                            note (event, "skipped: no upload");
                            break;
                        }

                        note (event, "");

                        if (!pumpMessagesUntil ([&] { return quitWatch.requests > 0; }))
                            return "the upload did not end\n";

                        break;

                    case Kind::stop:
                        note (event, "");
                        update->interrupt (SIGTERM);
                        requestApplicationQuit();
                        break;

                    default:
                        note (event, "skipped: no window");
                        break;
                }
            }

            // The run goes on to its end: the upload under way ends, or a wait is stopped.
            if (quitWatch.requests == 0 && uploadStarted())
            {
                if (!pumpMessagesUntil ([&] { return quitWatch.requests > 0; }))
                    return "the upload did not end\n";
            }
            else if (quitWatch.requests == 0)
            {
                log.add ("SIGTERM, the run still waiting");
                update->interrupt (SIGTERM);
            }
        }

        const auto exitStatus = update->finish();
        update = nullptr;

        // The report's last line but the one that says where the record went.
        std::fflush (reportStream.get());
        std::rewind (reportStream.get());
        std::string text;
        char buffer[4096];

        while (const auto n = std::fread (buffer, 1, sizeof (buffer), reportStream.get()))
            text.append (buffer, n);

        auto lines = juce::StringArray::fromLines (juce::String (text).trimEnd());

        if (!lines.isEmpty() && lines[lines.size() - 1].startsWith ("Brellomat: report written to "))
            lines.remove (lines.size() - 1);

        const auto lastLine = lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
        log.add ("last line: " + lastLine);
        log.add ("exit status " + juce::String (exitStatus));

        auto failures = checkPorts();
        const auto saysCompleted = lastLine.startsWith ("Brellomat: Update completed");

        if (saysCompleted != (exitStatus == 0))
            failures += "the last line and the exit status " + juce::String (exitStatus) + " disagree\n";

        if (saysCompleted || exitStatus == 0)
            failures += checkCompletedOnLastPort ("the run says it completed");

        if (scenario.report && recordFile.existsAsFile())
            failures += checkRecord (exitStatus);

        return failures;
    }

    //==========================================================================
    /** The uploads each port got: its messages cut where the image's first begins again. */
    std::vector<std::vector<Bytes>> attemptsOf (int index) const
    {
        const auto first = splitMessages (image()).front();
        std::vector<std::vector<Bytes>> attempts;

        for (const auto& message : ports.sentTo (index))
        {
            if (attempts.empty() || message.bytes == first)
                attempts.emplace_back();

            attempts.back().push_back (message.bytes);
        }

        return attempts;
    }

    juce::String checkPorts()
    {
        const auto messages = splitMessages (image());
        juce::String failures;

        for (size_t i = 0; i < model.size(); ++i)
        {
            const auto index = (int) i;
            const auto attempts = attemptsOf (index);
            const auto port = "port " + juce::String (index + 1) + " " + model[i].name.quoted();
            juce::StringArray counts;

            for (const auto& attempt : attempts)
            {
                counts.add (juce::String ((int) attempt.size()));
                const auto prefix = attempt.size() <= messages.size()
                                    && std::equal (attempt.begin(), attempt.end(), messages.begin());

                if (!prefix)
                    failures += port + " got messages that are not the image's from its first, in order\n";
            }

            if (!attempts.empty())
            {
                log.add (port + " got " + counts.joinIntoString (" + ") + " of " + juce::String ((int) messages.size())
                         + " messages" + (attempts.front().front() == messages.front() ? "" : ", not from the first"));

                if (chosen.count (index) == 0)
                    failures += port + " got messages, and the user never chose it\n";
            }

            // Each upload goes to the port chosen last before it began, not to one chosen before.
            for (const auto startedAt : attemptStarts (index))
            {
                int choiceThen = -1;

                for (const auto& choice : choices)
                    if (choice.first < startedAt)
                        choiceThen = choice.second;

                if (choiceThen >= 0 && choiceThen != index)
                    failures += port + " got an upload that began while port " + juce::String (choiceThen + 1)
                                + " was the one chosen\n";
            }
        }

        return failures;
    }

    /** When each upload a port got began: the stamps of the image's first message. */
    std::vector<juce::int64> attemptStarts (int index) const
    {
        const auto first = splitMessages (image()).front();
        std::vector<juce::int64> starts;

        for (const auto& message : ports.sentTo (index))
            if (message.bytes == first)
                starts.push_back (message.microseconds);

        return starts;
    }

    /** The port that got the last message of the run: the last upload's. */
    int lastPort() const
    {
        int last = -1;
        juce::int64 at = 0;

        for (size_t i = 0; i < model.size(); ++i)
            if (const auto sent = ports.sentTo ((int) i); !sent.empty() && (last < 0 || sent.back().microseconds > at))
            {
                last = (int) i;
                at = sent.back().microseconds;
            }

        return last;
    }

    bool gotTheWholeImageLast (int index) const
    {
        const auto attempts = attemptsOf (index);
        return !attempts.empty() && attempts.back() == splitMessages (image());
    }

    juce::String checkCompletedOnLastPort (const juce::String& claim) const
    {
        const auto last = lastPort();

        if (last < 0 || !gotTheWholeImageLast (last))
            return claim + ", and no port got the whole image as the last upload\n";

        return {};
    }

    juce::String checkRecord (int exitStatus)
    {
        const auto json = juce::JSON::parse (recordFile);

        if (!json.isObject())
            return "the record is not JSON: " + recordFile.loadFileAsString() + "\n";

        juce::String failures;
        const auto result = json["result"].toString();
        log.add ("record: " + result + ", exit status " + json["exitStatus"].toString());

        if ((int) json["exitStatus"] != exitStatus)
            failures += "the record's exit status is not the run's\n";

        if ((result == "completed") != (exitStatus == 0))
            failures += "the record says " + result.quoted() + " with exit status " + juce::String (exitStatus) + "\n";

        if (const auto* pedals = json["pedals"].getArray())
        {
            for (const auto& pedal : *pedals)
            {
                const auto index = indexOfIdentifier (pedal["identifier"].toString());
                const auto sent = (int) (juce::int64) pedal["messagesSent"];
                const auto attempts = index >= 0 ? attemptsOf (index) : std::vector<std::vector<Bytes>>();
                const auto got = attempts.empty() ? 0 : (int) attempts.back().size();
                log.add ("record: " + pedal["port"].toString().quoted() + " (" + pedal["identifier"].toString() + ") "
                         + pedal["result"].toString() + ", " + juce::String (sent) + " messages sent");

                if (sent > 0 && got != sent)
                    failures += "the record says " + juce::String (sent) + " messages went to "
                                + pedal["identifier"].toString() + ", which got " + juce::String (got) + " in its last upload\n";

                if (pedal["result"].toString() == "completed" && (index < 0 || !gotTheWholeImageLast (index)))
                    failures += "the record says " + pedal["identifier"].toString() + " completed, and it did not get the whole image\n";
            }
        }

        return failures;
    }

    const Scenario scenario;
    AnnouncingPorts ports;
    MidiService::ScopedOverride override { ports };
    std::atomic<int> sends { 0 }; // to every port
    int runFirst = 1; // how many messages the upload that begins next sends before the run goes on
    const TempFolder folder;
    juce::File imageFile, recordFile;
    const Bytes builtIn = builtInImage();

    std::vector<PortModel> model; // by index, as the tests' service numbers its outputs
    std::set<int> chosen; // the ports the command line named or the user picked
    std::vector<std::pair<juce::int64, int>> choices; // when each was chosen, and which (-1: none)
    bool commandLinePortFound = false;
    bool started = false; // the ports as they were before the start are behind
    size_t next = 0; // the next event of scenario.after
    juce::StringArray log;

    bool alertUp = false; // the start's alert, while the events before its closing happen
    std::unique_ptr<PanelProbe> panel;
    std::atomic<int> noQuitWatch { 0 };
    std::atomic<int>* quitRequests = &noQuitWatch; // the quit requests of the run under way
};

juce::uint64 numberFromEnvironment (const char* name, juce::uint64 otherwise)
{
    const auto* text = std::getenv (name);
    return text != nullptr && *text != 0 ? (juce::uint64) std::strtoull (text, nullptr, 10) : otherwise;
}

/** Plays runs of this form, each seeded from the first seed and its number. */
void playRuns (Form form, juce::uint64 quickRuns)
{
    const auto firstSeed = numberFromEnvironment ("BRELLOMAT_PROPERTY_SEED", 20270104);
    const auto runs = numberFromEnvironment ("BRELLOMAT_PROPERTY_RUNS", quickRuns);
    const auto everyTranscript = numberFromEnvironment ("BRELLOMAT_PROPERTY_LOG", 0) != 0;
    std::cout << "[ property ] " << runs << " runs from seed " << firstSeed << std::endl;
    std::map<juce::String, int> tally;

    for (juce::uint64 k = 0; k < runs; ++k)
    {
        const auto scenario = Scenario::make (firstSeed + k, form);
        Run run (scenario);
        const auto failures = run.play();
        ++tally[run.portsGot()];

        if (everyTranscript)
            std::cout << run.transcript();

        ASSERT_TRUE (failures.isEmpty()) << failures << run.transcript()
                                         << "again: BRELLOMAT_PROPERTY_SEED=" << (firstSeed + k)
                                         << " BRELLOMAT_PROPERTY_RUNS=1";
    }

    std::cout << "[ property ] the whole image in " << tally["whole"] << " runs, cut short in " << tally["cut short"]
              << ", nothing sent in " << tally["nothing"] << std::endl;
}
} // namespace

TEST (OnePedalChosenOnce, InTheWindow)
{
    playRuns (Form::window, 60);
}

TEST (OnePedalChosenOnce, InTheUnattendedWindow)
{
    playRuns (Form::windowUnattended, 80);
}

TEST (OnePedalChosenOnce, WithoutAWindow)
{
    playRuns (Form::withoutWindow, 40);
}
