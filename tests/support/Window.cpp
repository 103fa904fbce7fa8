#include "Window.h"
#include "AppProcess.h"
#include "InputWatch.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{
/** The numbers of a line `name="x y"` in the points file. */
std::vector<int> point (const std::string& name)
{
    static const auto points = []
    {
        const juce::File file (BRELLOMAT_WINDOW_POINTS);
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        std::map<std::string, std::vector<int>> found;

        for (const auto& line : lines)
        {
            const auto assignment = line.upToFirstOccurrenceOf ("#", false, false).trim();

            if (assignment.containsChar ('='))
            {
                std::vector<int> numbers;

                for (const auto& n : juce::StringArray::fromTokens (
                         assignment.fromFirstOccurrenceOf ("=", false, false).unquoted(), " ", ""))
                    numbers.push_back (n.getIntValue());

                found[assignment.upToFirstOccurrenceOf ("=", false, false).toStdString()] = numbers;
            }
        }

        return found;
    }();

    const auto entry = points.find (name);

    if (entry == points.end() || entry->second.empty())
        throw std::runtime_error ("no point " + name + " in " + BRELLOMAT_WINDOW_POINTS);

    return entry->second;
}

/** Clicks at (x, y) in the window. True once the app has received the whole click on the
    recipient (the window itself, or a list open over it); false, said on stderr, when the
    click never reached it: what the app then did with it is for the caller to check. */
bool clickAt (const std::string& window, int x, int y, const std::string& recipient)
{
    InputWatch watch (window);

    if (!watch.isWatching())
        return false;

    // The press comes once the app has seen the pointer arrive: a press that came with the
    // move was now and then not taken as a click. The pointer moves off the point and back,
    // so that the app is told of it there even when it was there already.
    const auto at = [&] (int dx) { return " " + std::to_string (x + dx) + " " + std::to_string (y); };
    runCommand ("xdotool mousemove --window " + window + at (x > 0 ? -1 : 1) + " mousemove --window " + window +
                at (0));

    if (!watch.waitForPointerAt (window, x, y, 30000))
    {
        std::fprintf (stderr, "The app was not told of the pointer at %d %d in window %s.\n", x, y, window.c_str());
        return false;
    }

    runCommand ("xdotool click 1");

    if (!watch.waitForClickOn (recipient, 30000))
    {
        std::fprintf (stderr, "The click at %d %d did not reach window %s.\n", x, y, recipient.c_str());
        return false;
    }

    return true;
}

bool clickAt (const std::string& window, const std::string& pointName)
{
    const auto p = point (pointName);
    return clickAt (window, p.at (0), p.at (1), window);
}

/** Clicks the named point until a click reaches the app, three times at most; true once one
    did. A click that never reached the app cannot have done anything, so another is safe. */
bool clickUntilReceived (const std::string& window, const std::string& pointName)
{
    for (int attempt = 0; attempt < 3; ++attempt)
        if (clickAt (window, pointName))
            return true;

    ADD_FAILURE() << "no click on " << pointName << " reached the app's window " << window;
    return false;
}

std::string search (const std::string& pattern, bool onlyVisible)
{
    return std::string ("xdotool search ") + (onlyVisible ? "--onlyvisible " : "") + "--name '" + pattern + "'";
}
} // namespace

std::string windowsNamed (const std::string& pattern, bool onlyVisible)
{
    return runCommand (search (pattern, onlyVisible));
}

int windowCount (const std::string& pattern)
{
    return std::stoi ("0" + runCommand (search (pattern, false) + " | wc -l"));
}

std::string waitForWindowNamed (const std::string& pattern, bool onlyVisible, int timeoutMilliseconds)
{
    return waitForCommandOutput (search (pattern, onlyVisible) + " | head -n 1", timeoutMilliseconds);
}

std::string mainWindowOf (int processId)
{
    // By process: a window of the run before may not have gone from the display yet.
    return runCommand ("xdotool search --all --pid " + std::to_string (processId) +
                       " --name ' version( |$)' | head -n 1");
}

std::string waitForMainWindow (AppProcess& app, int timeoutMilliseconds)
{
    std::string id;

    // No longer than the app runs: one that could not start, or ended, shows no window.
    waitUntil (
        [&]
        {
            id = mainWindowOf (app.processId());
            return !id.empty() || !app.isRunning();
        },
        timeoutMilliseconds);

    if (id.empty())
        ADD_FAILURE() << "no main window of the app, which " << app.state();

    return id;
}

std::string windowTitle (const std::string& window)
{
    return runCommand ("xprop -id " + window + " WM_NAME | cut -d= -f2-");
}

std::string windowSize (const std::string& window)
{
    return runCommand ("xwininfo -id " + window + " | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h}'");
}

bool isViewable (const std::string& window)
{
    // A window that has gone makes xwininfo fail, which reads as not viewable.
    return runCommand ("xwininfo -id " + window + " 2>/dev/null | grep -c IsViewable") != "0";
}

bool pressCloseButton (const std::string& window)
{
    // One press that the app received quits it, which takes the window off the display.
    if (!clickUntilReceived (window, "close_button"))
        return false;

    if (waitUntil ([&] { return !isViewable (window); }))
        return true;

    ADD_FAILURE() << "the app received the press on its close button and its window stayed";
    return false;
}

bool pressUpdateButton (const std::string& window)
{
    return clickUntilReceived (window, "update_button");
}

bool pressUpdateButtonUntil (const std::string& window, const std::function<bool()>& started)
{
    // One press that the app received starts the update.
    if (!pressUpdateButton (window))
        return false;

    if (waitUntil (started))
        return true;

    ADD_FAILURE() << "the app received the press on its update button and the update did not start";
    return false;
}

bool pressHelpButton (const std::string& window)
{
    return clickUntilReceived (window, "help_button");
}

namespace
{
// The list is a window of its own, called "menu". A slow machine (a virtual one without
// hardware acceleration) may take long to show or close it.
std::string openLists()
{
    return windowsNamed ("^menu$", true);
}

/** Clicks the selector until its list shows, three times at most; the list's window, or
    "" (failing the running test). */
std::string openPortList (const std::string& window)
{
    // The click starts with the keyboard focus on the screen's root window, where the last
    // pick left it, so that the app takes the focus with the click: JUCE closes a list at
    // once while another application seems active. In a slow virtual machine, where the
    // focus arrives late, it may still do so: the selector is then clicked again.
    std::string list;

    for (int attempt = 0; attempt < 3 && list.empty(); ++attempt)
    {
        runCommand ("xdotool windowfocus --sync $(xwininfo -root | awk '/Window id/ {print $4}')");

        if (!clickUntilReceived (window, "output_selector"))
            return {};

        waitUntil ([&] { return !(list = openLists()).empty(); }, 10000);
    }

    if (list.empty())
        ADD_FAILURE() << "the app received three clicks on its port selector and showed no list";

    return list.substr (0, list.find ('\n'));
}

enum class ListClick
{
    picked,
    listClosedFirst, // the list went before any click on it arrived: nothing was picked
    failed
};

/** Clicks port k in the open list until the list, having received a click, closes. */
ListClick clickPortInList (const std::string& window, const std::string& list, int port)
{
    // JUCE's list takes a click as a pick only from 250 ms after it opened, so that the
    // release of the click that opened it picks nothing: it is older than that when clicked.
    // That time runs on the app's own clock, which a slow virtual machine may show the list
    // long before: a click the list received and did not take leaves it open with nothing
    // chosen, and is made again while the list is still there, three times at most.
    // A busy virtual machine may also take seconds to close the list after a pick, so a list
    // that goes while the next click is on its way was closed by the click before it.
    const auto first = point ("first_port");
    bool received = false;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::Thread::sleep (300 + 1000 * attempt);

        if (openLists().empty())
            return received ? ListClick::picked : ListClick::listClosedFirst;

        if (!clickAt (window, first.at (0), first.at (1) + point ("port_step").at (0) * (port - 1), list))
        {
            if (openLists().empty())
                return received ? ListClick::picked : ListClick::listClosedFirst;

            ADD_FAILURE() << "the click on port " << port << " did not reach the list";
            return ListClick::failed;
        }

        received = true;

        if (waitUntil ([&] { return openLists().empty(); }, 10000))
            return ListClick::picked;
    }

    if (openLists().empty())
        return ListClick::picked;

    ADD_FAILURE() << "the list received three clicks on port " << port << " and stayed open";
    return ListClick::failed;
}
} // namespace

bool pickOutputPort (const std::string& window, int port)
{
    // A list that the app closed before any click on it arrived picked nothing (JUCE closes
    // it when the app seems to lose the focus): it is opened again, three times at most.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto list = openPortList (window);

        if (list.empty())
            return false;

        switch (clickPortInList (window, list, port))
        {
            case ListClick::picked: return true;
            case ListClick::failed: return false;
            case ListClick::listClosedFirst: break;
        }
    }

    ADD_FAILURE() << "the port list closed three times before the click on port " << port << " reached it";
    return false;
}

bool clickOutputSelectorShowsNoList (const std::string& window)
{
    runCommand ("xdotool windowfocus --sync $(xwininfo -root | awk '/Window id/ {print $4}')");

    if (!clickUntilReceived (window, "output_selector"))
        return false;

    if (!waitUntil ([] { return !openLists().empty(); }, 3000))
        return true;

    const auto text = point ("version_text");
    clickAt (window, text.at (0), text.at (1), window);
    return false;
}

bool dismissAlert (const std::string& alert)
{
    runCommand ("xdotool windowfocus --sync " + alert + " key Return");
    return waitUntil ([&] { return !isViewable (alert); });
}

int portListHeight (const std::string& window)
{
    const auto list = openPortList (window);

    if (list.empty())
        return -1;

    const auto size = runCommand ("xdotool getwindowgeometry " + list + " | awk '/Geometry/ {print $2}'");
    const auto x = size.find ('x');
    const auto height = x == std::string::npos ? -1 : std::atoi (size.c_str() + x + 1);

    // A press outside the list closes it and picks nothing.
    const auto text = point ("version_text");

    if (!clickAt (window, text.at (0), text.at (1), window) || !waitUntil ([] { return openLists().empty(); }, 10000))
    {
        ADD_FAILURE() << "the port list did not close after a click beside it";
        return -1;
    }

    return height;
}

int portListStep()
{
    return point ("port_step").at (0);
}

std::string visibleWindows()
{
    return runCommand (
        "for w in $(xdotool search --onlyvisible --name '.*'); do "
        "echo \"$w '$(xdotool getwindowname $w)' $(xdotool getwindowgeometry $w | tail -n +2 | tr -s ' \\n' ' ')\"; done");
}

namespace
{
struct Pixel
{
    int r = -1, g = -1, b = -1;
};

Pixel pixelAt (const std::string& window, int x, int y)
{
    // "srgb(r,g,b)" at the end of the line.
    const auto line = runCommand ("import -window " + window + " -crop 1x1+" + std::to_string (x) + "+" +
                                  std::to_string (y) + " -depth 8 txt:- | tail -n 1");
    const auto open = line.rfind ('(');
    Pixel pixel;

    if (open == std::string::npos || std::sscanf (line.c_str() + open, "(%d,%d,%d", &pixel.r, &pixel.g, &pixel.b) != 3)
        return {};

    return pixel;
}
} // namespace

bool updateButtonIsGreen (const std::string& window)
{
    // A pixel of the button's face, left of its text.
    const auto button = point ("update_button");
    const auto pixel = pixelAt (window, button.at (0) - 36, button.at (1) - 9);
    return pixel.r >= 0 && pixel.g > pixel.r + 32;
}

bool showsFocusRing (const std::string& window, const std::string& widget)
{
    // The ring's colour (ui/WindowColours.h), drawn without blending where it runs straight.
    const auto ring = point (widget + "_ring");
    const auto pixel = pixelAt (window, ring.at (0), ring.at (1));
    return pixel.r == 0x1d && pixel.g == 0x5f && pixel.b == 0xa0;
}

void pressKeys (const std::string& keys)
{
    // One key at a time, each given time to arrive before the next.
    runCommand ("xdotool key --delay 150 " + keys);
}

std::string focusedWindow()
{
    return runCommand ("xdotool getwindowfocus");
}

bool pressHelpCloseButton (const std::string& helpWindow)
{
    return clickUntilReceived (helpWindow, "help_close_button");
}
