#include "MainWindow.h"
#include "core/ProcessState.h"
#include "ui/ContentComp.h"
#include "ui/WindowColours.h"
#include "unattended/RunRecord.h"

MainWindow::MainWindow (const CommandLineOptions& options)
    : DocumentWindow ({}, windowBackground, DocumentWindow::closeButton, false)
{
    // Sized and centred before there is an X window, which is then made at this size and
    // place, and mapped only at the end. A window manager starting at the same moment (as at
    // a login) takes a window in at the size it has when first mapped. And once the manager
    // redirects them, a resize waits for the manager to act on it: a window made first at
    // the DocumentWindow's 128 by 128 can be mapped at 650 by 400 and then be asked again,
    // by the app itself (its size hints say so), for 128 by 128 at 0, 0, when JUCE reads the
    // window's geometry for an event while the resize is still held.
    setResizable (true, false);
    setResizeLimits (650, 400, 650, 400);
    centreWithSize (650, 400);
    addToDesktop();

    // Everything the command line asks for happens here, before the window has a title. The
    // panel makes the help window's X window after this one's, so that without a window
    // manager the help window is stacked above the main window when shown.
    contentComp = new ContentComp (options);
    setContentOwned (contentComp, false);
    setName (contentComp->getFirmware().getTitle());
    setVisible (true);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeButtonPressed()
{
    if (contentComp != nullptr)
    {
        contentComp->getProtocol().signalThreadShouldExit();
        contentComp->getProtocol().waitForThreadToExit (5000);
    }

    requestApplicationQuit();
}

void MainWindow::focusGained (FocusChangeType)
{
    // JUCE gives an activated window the focus itself when none of its widgets had it before.
    if (contentComp != nullptr)
        contentComp->grabKeyboardFocus();
}

void MainWindow::endUpload()
{
    if (contentComp == nullptr)
        return;

    contentComp->getProtocol().signalThreadShouldExit();
    contentComp->getProtocol().waitForThreadToExit (-1); // never in the middle of a message
}

bool MainWindow::updateCompleted() const
{
    return contentComp != nullptr && contentComp->getProtocol().hasCompleted();
}

bool MainWindow::fileNotUsed() const
{
    return contentComp != nullptr && contentComp->isFileNotUsed();
}

bool MainWindow::reportRefused() const
{
    return contentComp != nullptr && contentComp->isReportRefused();
}

void MainWindow::describeUpdate (UpdateRecord& record, const juce::String& fileName, const juce::String& interruption)
{
    if (contentComp == nullptr)
        return;

    endUpload();
    const auto& panel = *contentComp;
    record.image = imageRecord (panel.getFirmware(), fileName, panel.isFileNotUsed());

    if (panel.getUploadPortId() != 0)
    {
        record.pedals.push_back (pedalRecord (panel.getUploadPortId(), panel.getUploadPort(), &panel.getProtocol(),
                                              panel.getStartProblem(), interruption, record.image));
    }

    if (panel.getStartProblem().isNotEmpty() && panel.getProtocol().getUploadStart() == 0)
        record.problems.add (panel.getStartProblem());
}
