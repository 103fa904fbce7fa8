/*
 * Compares the USB units behind ports and words them for people and for the port listing. A serial
 * number outranks the socket, both when units are matched and in the short text that describePort
 * adds to a port's name.
 */
#include "UsbIdentity.h"
#include "ShownText.h"

bool UsbIdentity::isSameUnit (const UsbIdentity& other) const
{
    if (!isKnown() || !other.isKnown() || vendorId != other.vendorId || productId != other.productId)
        return false;

    // A serial number on one side only means different units, even in the same socket.
    if (serialNumber.isNotEmpty() || other.serialNumber.isNotEmpty())
        return serialNumber == other.serialNumber;

    return socket == other.socket;
}

juce::String UsbIdentity::shortText() const
{
    if (serialNumber.isNotEmpty())
        return "serial " + serialNumber;

    return socket.isNotEmpty() ? "USB " + socket : juce::String();
}

juce::String UsbIdentity::idsText() const
{
    // One id alone is still shown, the other as zeros: "1209:0000".
    if (vendorId == 0 && productId == 0)
        return {};

    return juce::String::toHexString (vendorId).paddedLeft ('0', 4) + ":" +
           juce::String::toHexString (productId).paddedLeft ('0', 4);
}

juce::String UsbIdentity::listingFields() const
{
    if (!isKnown())
        return "no USB identity";

    juce::StringArray fields;
    fields.add (socket.isNotEmpty() ? "USB " + socket : juce::String ("USB socket not known"));
    fields.add (serialNumber.isNotEmpty() ? "serial " + serialNumber : juce::String ("no serial"));

    // Left out when both ids are 0, so a line has two or three fields.
    if (const auto ids = idsText(); ids.isNotEmpty())
        fields.add (ids);

    return fields.joinIntoString ("\t");
}

bool UsbIdentity::operator== (const UsbIdentity& other) const
{
    // Stricter than isSameUnit: a pedal moved to another socket is the same unit but not equal.
    return socket == other.socket && serialNumber == other.serialNumber && vendorId == other.vendorId &&
           productId == other.productId;
}

juce::StringArray namesOf (const PortList& ports)
{
    juce::StringArray names;

    for (const auto& port : ports)
        names.add (port.device.name);

    return names;
}

juce::String describePort (const ListedPort& port)
{
    const auto unit = port.usb.shortText();
    return shownText (port.device.name).quoted() + (unit.isNotEmpty() ? " (" + unit + ")" : juce::String());
}
