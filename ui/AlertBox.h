#pragma once

#include "core/Alerts.h"

/** The window's alert: a modal alert box with JUCE's default single button, returning when
    the user has dismissed it. Message thread. The application hands it to setAlertBox. */
void showAlertBox (const Alert& alert);
