#pragma once

#include "Patience.h"

#include <functional>

/** Runs the message loop of the test's (message) thread for the given time, so that
    asynchronous notifications are delivered. */
void pumpMessages (int milliseconds = 50);

/** Runs the message loop until the condition holds or the time runs out; the result is
    the condition's last value. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = patience);

/** One pass of the message loop over what is ready now, without waiting for anything to
    become ready; false when nothing was. */
bool dispatchReadyMessages();
