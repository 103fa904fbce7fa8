/*
 * Surrounds each send of the MIDI transport with a test's hooks, and counts quit requests through
 * a handler.
 */
#include "UploadRig.h"

int ObservedTransport::Tx (const void* data, unsigned long length)
{
    if (observe)
        observations.push_back (observe());

    const auto number = ++sends;

    if (beforeSend)
        beforeSend (number);

    const auto result = MidiInterfaceClass::Tx (data, length);

    if (afterSend)
        afterSend (number);

    return result;
}

QuitWatch::QuitWatch (bool autoupdateFlag)
{
    autoupdate = autoupdateFlag;
    setQuitRequestHandler ([this] { ++requests; });
}

QuitWatch::~QuitWatch()
{
    // The handler holds this object's address, so it must not outlive it.
    setQuitRequestHandler ({});
    autoupdate = false;
}
