#include "Platform.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

juce::String whyNoDisplay()
{
    const auto* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return "DISPLAY is not set";

    // Loaded at run time, as JUCE loads it, so that a machine without X can still update.
    // Never unloaded: JUCE uses the same library once there is a display.
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return "the X library libX11.so.6 is not installed";

    using InitThreads = int (*)();
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    const auto initThreads = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads"));
    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    if (initThreads == nullptr || openDisplay == nullptr || closeDisplay == nullptr)
        return "libX11.so.6 lacks XOpenDisplay";

    initThreads(); // before any other call into Xlib, as JUCE's own use of it requires

    auto* display = openDisplay (name);

    if (display == nullptr)
        return "the X display " + juce::String (name).quoted() + " cannot be opened";

    closeDisplay (display);
    return {};
}

bool keepStandardStreamsOpen()
{
    bool outputWasOpen = true;

    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    {
        if (fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;

        outputWasOpen = outputWasOpen && fd != STDOUT_FILENO;

        // The lowest free descriptor, which is this one: those below it are open by now.
        const auto opened = open ("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);

        if (opened >= 0 && opened != fd)
        {
            dup2 (opened, fd);
            close (opened);
        }
    }

    return outputWasOpen;
}

void useTheParentsConsole() {}

int runApplication (int argc, char* argv[])
{
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

int firstArgumentNotText (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (!juce::CharPointer_UTF8::isValidString (argv[i], (int) std::min<size_t> (std::strlen (argv[i]), std::numeric_limits<int>::max())))
            return i;

    return 0;
}
