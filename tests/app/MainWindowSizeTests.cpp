#include "support/AppProcess.h"
#include "support/MapWatch.h"
#include "support/Window.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// At a login the window manager and an app started with the session come up together, and
// either may be first: the manager may find the main window mapped already, or be asked to
// map it. The window is 650 by 400 from its first map on, whichever came first, and stays so.
TEST (MainWindowSize, SixHundredFiftyByFourHundredFromTheFirstMapWhenTheWindowManagerStartsAlongside)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";
    MapWatch watch; // first: it keeps the display up for the commands that follow
    ASSERT_FALSE (WindowManager::isRunning()) << "another window manager runs on this display";

    // From 100 ms before the app to 450 ms after it: the main window maps a few hundred
    // milliseconds after the start, so the manager comes before, around and after it.
    for (int run = 0; run < 12; ++run)
    {
        const int managerDelay = -100 + 50 * run;
        SCOPED_TRACE ("window manager started " + std::to_string (managerDelay) + " ms after the app");

        std::unique_ptr<WindowManager> manager;

        if (managerDelay < 0)
            manager = std::make_unique<WindowManager> (false);

        juce::Thread::sleep (managerDelay < 0 ? -managerDelay : 0);
        AppProcess app ({}, { { "BRELLOMAT_VIRTUAL_MIDI", "3" } });
        juce::Thread::sleep (managerDelay > 0 ? managerDelay : 0);

        if (manager == nullptr)
            manager = std::make_unique<WindowManager> (false);

        const auto window = waitForMainWindow (app);
        ASSERT_FALSE (window.empty());
        std::optional<MapWatch::Size> first;
        const auto awake = [] (bool done)
        {
            if (!done)
                WindowManager::wake();
            return done;
        };
        ASSERT_TRUE (waitUntil ([&] { return awake ((first = watch.sizeAtFirstMap (window)).has_value()); }))
            << "the main window was never seen mapped";
        ASSERT_TRUE (waitUntil ([&] { return awake (isManaged (window)); }))
            << "the window manager did not take the main window in; it " << manager->process().state();

        EXPECT_EQ (first->text(), "650x400");
        EXPECT_EQ (windowSize (window), "650x400");
        EXPECT_NE (runCommand ("xprop -id " + window + " WM_NORMAL_HINTS").find ("specified size: 650 by 400"),
                   std::string::npos)
            << runCommand ("xprop -id " + window + " WM_NORMAL_HINTS");

        app.kill();
    }
}
