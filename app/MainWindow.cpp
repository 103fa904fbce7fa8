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

bool MainWindow::updateCompleted() const
{
    return contentComp != nullptr && contentComp->protocol->hasCompleted();
}

bool MainWindow::fileNotUsed() const
{
    return contentComp != nullptr && contentComp->fileNotUsed;
}
