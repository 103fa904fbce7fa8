#include "Platform.h"
#include "unattended/ReportLine.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <io.h>
#include <windows.h>

// runApplication has made sure that a window can be made before anything asks.
juce::String whyNoDisplay()
{
    return {};
}

// What JUCE opens on Windows (files, pipes, sockets) are handles, never the C runtime's
// descriptors 0 to 2 that standard error is written through.
bool keepStandardStreamsOpen()
{
    return true;
}

void useTheParentsConsole()
{
    // A stream redirected to a file or pipe keeps its target; only one that goes nowhere
    // is pointed at the parent's console.
    const auto goesNowhere = [] (DWORD which)
    {
        const auto handle = GetStdHandle (which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    const auto outputFree = goesNowhere (STD_OUTPUT_HANDLE);
    const auto errorFree = goesNowhere (STD_ERROR_HANDLE);

    if (!(outputFree || errorFree) || !AttachConsole (ATTACH_PARENT_PROCESS))
        return;

    if (outputFree)
        std::freopen ("CONOUT$", "w", stdout);

    if (errorFree)
        std::freopen ("CONOUT$", "w", stderr);
}

namespace
{
/** Why this process can make no window, or empty when it can. JUCE's message loop runs
    through a hidden window of its own and goes on without it: a message posted from another
    thread (a timer's, the upload's) is then lost, every later one waits behind it and the
    application never ends, and the main window crashes as it opens. Wine without an X
    display makes no window at all. */
juce::String whyNoWindowCanBeMade()
{
    const auto instance = GetModuleHandleW (nullptr);
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"BrellomatWindowCheck";

    if (RegisterClassExW (&windowClass) == 0)
        return "RegisterClassEx: error " + juce::String ((int) GetLastError());

    const auto window = CreateWindowW (windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    const auto error = GetLastError();

    if (window != nullptr)
        DestroyWindow (window);

    UnregisterClassW (windowClass.lpszClassName, instance);
    return window != nullptr ? juce::String() : "CreateWindow: error " + juce::String ((int) error);
}
} // namespace

int runApplication (int, char*[])
{
    if (const auto why = whyNoWindowCanBeMade(); why.isNotEmpty())
    {
        printErrorLine ("no display: no window can be made, not even the hidden one it runs on (" + why +
                        "); nothing done");
        return 1;
    }

    return juce::JUCEApplicationBase::main();
}

int firstArgumentNotText (int, char*[])
{
    return 0;
}
