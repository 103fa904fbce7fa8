#include "firmware/OrbelundFirmwareClass.h"
#include "support/AppProcess.h"
#include "support/Capture.h"

#include <gtest/gtest.h>

// The whole update as a user makes it: the real window, driven from outside.
TEST (UpdateWindow, PickPortTwoAndPressUpdate)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "needs an X display (the test command starts Xvfb)";

    CaptureFolder capture;
    AppProcess app ({}, { { "BRELLOMAT_VIRTUAL_MIDI", "3" },
                          { "BRELLOMAT_CAPTURE_DIR", capture.folder.getFullPathName().toStdString() },
                          { "BRELLOMAT_ALERTS", "stderr" } });

    const auto window = waitForCommandOutput ("xdotool search --sync --name '^Plinx version' | head -n 1");
    ASSERT_FALSE (window.empty());

    // Red until a port is open, then green.
    EXPECT_FALSE (updateButtonIsGreen (window));
    pickOutputPort (window, 2);
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsGreen (window); })) << app.standardError();
    pressUpdateButton (window);

    OrbelundFirmwareClass image;
    ASSERT_TRUE (waitUntil ([&] { return capture.messagesOf (2).size() == 297; }, 120000)) << app.standardError();

    std::vector<juce::uint8> sent;
    for (const auto& message : capture.messagesOf (2))
        sent.insert (sent.end(), message.bytes.begin(), message.bytes.end());

    EXPECT_EQ (sent, std::vector<juce::uint8> (image.getCodePtr(), image.getCodePtr() + image.getSize()));
    EXPECT_FALSE (capture.hasFile (1));
    EXPECT_FALSE (capture.hasFile (3));
    EXPECT_EQ (app.standardError().find ("alert"), std::string::npos) << app.standardError();

    // The help button shows the help window, centred over the main window; its own close
    // button hides it.
    pressHelpButton (window);
    const auto help = waitForCommandOutput ("xdotool search --onlyvisible --name '^Firmware Update Help$'");
    ASSERT_FALSE (help.empty());
    EXPECT_EQ (runCommand ("xwininfo -id " + help + " | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h}'"),
               "550x400");
    runCommand ("xdotool mousemove --window " + help + " 529 15 click 1");
    EXPECT_TRUE (waitUntil (
        [] { return runCommand ("xdotool search --onlyvisible --name '^Firmware Update Help$'").empty(); }, 10000));

    pressCloseButton (window);
    EXPECT_EQ (app.waitForExit (15000), std::optional<int> (0));
}
