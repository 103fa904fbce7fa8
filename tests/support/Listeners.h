#pragma once

#include "core/Alerts.h"

#include <juce_events/juce_events.h>
#include <vector>

/** Counts the change callbacks of a broadcaster on the message thread while it lives. */
struct ChangeLog : juce::ChangeListener
{
    explicit ChangeLog (juce::ChangeBroadcaster& b)
        : broadcaster (b)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeLog() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }

    juce::ChangeBroadcaster& broadcaster;
    int calls = 0;
};

/** Alerts raised while it lives, recorded instead of shown. */
struct AlertLog
{
    AlertLog()
    {
        setAlertHandler ([this] (const Alert& a) { alerts.push_back (a); });
    }
    ~AlertLog() { setAlertHandler ({}); }
    std::vector<Alert> alerts;
};
