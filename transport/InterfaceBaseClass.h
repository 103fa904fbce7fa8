#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The transport that the upload engine sends through: a component that carries the
    transport's own device controls, if it has any, and that the upload disables while a
    message goes out; and a change broadcaster that says the connection may have changed.
    Listeners read the new state with IsConnected(). A component alone makes nothing on the
    display: only one placed in a window is ever drawn.
*/
class InterfaceBaseClass : public juce::Component, public juce::ChangeBroadcaster
{
public:
    /** Copies up to length received bytes into buffer; returns how many. */
    virtual int Rx (void* buffer, unsigned long length) = 0;

    /** Sends length bytes as one message, unchanged, and returns once it has left the
        computer as far as the path can tell: 0 then, or -1 when it could not be sent whole
        (no port open, the device refused it or stopped taking bytes); getTxError() then says
        why. Called on the upload thread. */
    virtual int Tx (const void* data, unsigned long length) = 0;

    /** Why the last Tx that failed did, in words for the user. Upload thread. */
    virtual juce::String getTxError() = 0;

    /** Whether the device that Tx sends to is still there: false when no output is open or
        its device has gone away (unplugged, switched off) since it was opened. Not every
        path reports a lost message, so the upload thread asks this between messages too. */
    virtual bool IsOutputPresent() = 0;

    /** The upload about to start holds the output port now open until ReleaseOutput: no
        choice replaces or closes it meanwhile, so that every message goes to the one device
        the upload started with (one that goes takes its port with it, and the upload fails).
        False when no port is open. Message thread. */
    virtual bool HoldOutput() = 0;

    /** The upload has ended: its port may be changed again. Upload thread or message thread. */
    virtual void ReleaseOutput() = 0;

    /** Whether the transport is ready for an upload. Message thread. */
    virtual bool IsConnected() = 0;

    /** The height the transport's component needs for its controls (not the height it has
        been given): it hides juce::Component::getHeight for whoever holds the transport as
        a transport. Message thread. */
    virtual int getHeight() = 0;

    /** Select and open a port by device id, as a user's choice in the selector would. */
    virtual void setOutputDevice (int id) = 0;
    virtual void setInputDevice (int id) = 0;
};
