#include "MainWindow.h"
#include "core/ProcessState.h"
#include "ui/ContentComp.h"
#include "ui/WindowColours.h"

MainWindow::MainWindow (juce::String commandLine)
    : DocumentWindow ({}, windowBackground, DocumentWindow::closeButton, true)
{
    // Everything the command line asks for happens here, before the window has a title.
    contentComp = new ContentComp (this, commandLine);
    setResizable (true, false);
    setContentOwned (contentComp, false);
    setName (contentComp->firmware->getTitle());

    // Sized and centred while the X window is still unmapped: a window manager that is
    // starting at the same moment (as at a login) takes the window in at the size it has when
    // it is first mapped, and may never see a later resize. Shown only then.
    setResizeLimits (650, 400, 650, 400);
    centreWithSize (650, 400);
    setVisible (true);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeButtonPressed()
{
    if (contentComp != nullptr && contentComp->protocol != nullptr)
    {
        contentComp->protocol->signalThreadShouldExit();
        contentComp->protocol->waitForThreadToExit (5000);
    }

    requestApplicationQuit();
}

void MainWindow::focusGained (FocusChangeType)
{
    // JUCE gives an activated window the focus itself when none of its widgets had it before.
    if (contentComp != nullptr)
        contentComp->grabKeyboardFocus();
}

bool MainWindow::updateCompleted() const
{
    return contentComp != nullptr && contentComp->protocol->hasCompleted();
}

bool MainWindow::fileNotUsed() const
{
    return contentComp != nullptr && contentComp->fileNotUsed;
}
