#pragma once

#include "core/Alerts.h"

/** The window's alert: a modal alert box with JUCE's default single button, titled with the
    alert's title or, when it has none, "Brellomat", returning when the user has dismissed
    it. Message thread. The application hands it to setAlertBox. */
void showAlertBox (const Alert& alert);
