#include "Window.h"
#include "AppProcess.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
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

void clickAt (const std::string& window, int x, int y)
{
    // The press comes once the window has seen the pointer arrive: a press that came with
    // the move was now and then not taken as a click (about one close in thirty).
    runCommand ("xdotool mousemove --window " + window + " " + std::to_string (x) + " " + std::to_string (y));
    juce::Thread::sleep (200);
    runCommand ("xdotool click 1");
    juce::Thread::sleep (300);
}

void clickAt (const std::string& window, const std::string& pointName)
{
    const auto p = point (pointName);
    clickAt (window, p.at (0), p.at (1));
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

void pressCloseButton (const std::string& window)
{
    // A press that was taken quits the app, which takes the window off the display; a slow
    // machine now and then loses a click, so the button is pressed again while it stays.
    // A press that comes while the app is already quitting changes nothing.
    for (int press = 0; press < 3; ++press)
    {
        clickAt (window, "close_button");

        if (waitUntil ([&] { return !isViewable (window); }, 15000))
            return;
    }
}

void pressUpdateButton (const std::string& window)
{
    clickAt (window, "update_button");
}

bool pressUpdateButtonUntil (const std::string& window, const std::function<bool()>& started)
{
    // A press that was not taken leaves the button enabled and nothing sent, so pressing
    // again is safe; one that was taken disables the button until the update ends, so a
    // press that comes while the first message is still on its way does nothing.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        pressUpdateButton (window);

        if (waitUntil (started, 20000))
            return true;
    }

    return false;
}

void pressHelpButton (const std::string& window)
{
    clickAt (window, "help_button");
}

bool pickOutputPort (const std::string& window, int port)
{
    // The list is a window of its own, called "menu". A slow machine (a virtual one without
    // hardware acceleration) may take longer to show or close it than the pauses in a click.
    const auto menuShown = [] { return !windowsNamed ("^menu$", true).empty(); };

    // Without a window manager the click that should open the list is now and then lost in a
    // slow guest, and clicking again opens it. Each click starts with the keyboard focus on
    // the screen's root window, where the last pick left it, so that the app takes the focus
    // with the click: JUCE closes a list at once while another application seems active.
    for (int attempt = 0; attempt < 6 && !menuShown(); ++attempt)
    {
        if (attempt > 0)
            std::fprintf (stderr, "The port list did not show; the selector is clicked again.\n");

        runCommand ("xdotool windowfocus --sync $(xwininfo -root | awk '/Window id/ {print $4}')");
        clickAt (window, "output_selector");
        waitUntil (menuShown, 15000);
    }

    if (!menuShown())
        return false;

    const auto first = point ("first_port");
    clickAt (window, first.at (0), first.at (1) + point ("port_step").at (0) * (port - 1));
    return waitUntil ([&] { return !menuShown(); }, 60000);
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

void pressHelpCloseButton (const std::string& helpWindow)
{
    clickAt (helpWindow, "help_close_button");
}
