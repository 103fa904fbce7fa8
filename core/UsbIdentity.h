#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Which unit a port's device is, and where it is plugged in, as far as the system says: the
    USB socket (bus and port chain), the device's serial number and its vendor and product
    ids. Two pedals of one model give their ports the same name; these tell them apart. All
    empty where the system cannot say (a software port, a card that is not USB, a path that
    cannot be read). */
struct UsbIdentity
{
    juce::String socket; // "1-4.2": bus 1, port 4 of its root hub, port 2 of the hub there; "" when not known
    juce::String serialNumber; // the device's own; "" when it has none or it is not known
    int vendorId = 0, productId = 0; // 0 when not known

    bool isKnown() const noexcept { return socket.isNotEmpty() || serialNumber.isNotEmpty(); }

    /** Whether both are known to be the same unit: the same vendor and product, and the same
        serial number or, where neither has one, the same socket. An identity that is not known
        is the same unit as none. */
    bool isSameUnit (const UsbIdentity& other) const;

    /** "serial 0002", or "USB 1-4.2" without a serial number, or "" when not known: what a line
        adds to a port's name to tell twins apart. */
    juce::String shortText() const;

    /** "1209:0001", or "" when not known. */
    juce::String idsText() const;

    /** What --list-ports prints after a port's id and name, tab-separated: "USB 1-4.2",
        "serial 0002" (or "no serial") and "1209:0001"; "no USB identity" when not known. */
    juce::String listingFields() const;

    bool operator== (const UsbIdentity& other) const;
    bool operator!= (const UsbIdentity& other) const { return !operator== (other); }
};

/** One output port as the system lists it: its device (name and the system's identifier) and
    the unit behind it. The same port only when all of it is the same: a card numbered again
    can give another unit the identifier and name that a pedal had. */
struct ListedPort
{
    juce::MidiDeviceInfo device;
    UsbIdentity usb;

    bool operator== (const ListedPort& other) const { return device == other.device && usb == other.usb; }
    bool operator!= (const ListedPort& other) const { return !operator== (other); }
};

/** The output ports in the system's order: port k of the list has the device id k. */
using PortList = juce::Array<ListedPort>;

/** The names of these ports, in their order. */
juce::StringArray namesOf (const PortList& ports);

/** ""Plinx MIDI 1" (serial 0002)": a port's name quoted, with its unit where it is known. */
juce::String describePort (const ListedPort& port);
