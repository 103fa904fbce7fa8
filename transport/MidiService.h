#pragma once

#include "core/UsbIdentity.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <functional>
#include <memory>

/** An open MIDI output port. Deleting it closes it. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Sends one whole message, these bytes, at once and returns when it has left the
        computer, as far as the path can tell (a sound card's port: once the driver has handed
        the last byte to the device). The bytes are the caller's (the image's own): a path
        that needs a copy makes it and says so when it cannot. A failure says what went
        wrong; the device may then have had part of the message. */
    virtual juce::Result sendMessageNow (const juce::uint8* bytes, int size) = 0;

    /** Whether the device this port was opened for has gone (unplugged, switched off), asked
        of this port alone: never by listing the system's ports, as the upload thread asks
        before every message. Sending thread. */
    virtual bool hasGone() = 0;
};

/** An open MIDI input port; it delivers complete messages to its callback, on a thread of
    the MIDI service's own, between start() and stop(). Deleting it closes it. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** The operating system's MIDI service as the transport sees it: the devices (name and
    identifier) in device-index order, and ports opened by device. A port is opened only for
    the very device that was listed, never for whatever now stands at its place in the list,
    so a device plugged in or out meanwhile cannot receive what was meant for another.
    The real service (JUCE's MidiOutput and MidiInput) is the default; BRELLOMAT_VIRTUAL_MIDI
    =N[,M] puts virtual ports in its place for the whole process (see
    VirtualMidiService).
*/
class MidiService
{
public:
    virtual ~MidiService() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getOutputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getInputDevices() = 0;

    /** The port of this device (same identifier, same name), or null when no such device is
        there now or its port fails to open; whyNot then says which, in words for the user
        ("is in use by another program …"). */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot) = 0;
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device,
                                                      juce::MidiInputCallback* callback) = 0;

    /** The USB unit behind this output device, as the system says it now; an identity that is
        not known where it cannot say (a software port, a card that is not USB). Any thread. */
    virtual UsbIdentity usbIdentityOf (const juce::MidiDeviceInfo& device);

    /** The output ports as the system lists them now, each with its unit. Any thread. */
    PortList listOutputs();

    /** The port of this listed port: the same device and the same unit, checked once it is
        open, so that another unit that took the device's place meanwhile gets nothing; null,
        with whyNot, as openOutput gives it. */
    std::unique_ptr<MidiOutputPort> openPort (const ListedPort& port, juce::String& whyNot);

    /** Whether this port is still listed, unit and all. Any thread; it lists the ports afresh. */
    bool isPortPresent (const ListedPort& port) { return listOutputs().contains (port); }

    juce::StringArray getOutputNames();

    /** A subscription to the system's word that its MIDI ports changed; deleting it ends it,
        and no call comes after. */
    class PortChangeAnnouncements
    {
    public:
        virtual ~PortChangeAnnouncements() = default;
    };

    /** Calls onChange, on a thread of the service's own, each time the system says that its
        MIDI ports changed, as long as the subscription lives; null when this service cannot
        say so, and whoever follows the ports looks for themselves (PortChangeWatch). */
    virtual std::unique_ptr<PortChangeAnnouncements> announcePortChanges (std::function<void()> onChange);

    /** Why a device that has gone cannot be opened. Plugged in again it is a new device,
        listed anew. */
    static constexpr const char* notConnected = "is not connected any more: connect it and try again";

    /** The service of this process, chosen from the environment on first use. */
    static MidiService& instance();

    /** Puts another service in place of the process's own while it lives. For tests. */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (MidiService& replacement);
        ~ScopedOverride();

    private:
        MidiService* previous;
    };

private:
    static MidiService* overridden;
};
