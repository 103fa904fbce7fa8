#pragma once

#include "core/UsbIdentity.h"

/** Linux: the USB unit behind a sound card's sequencer port, read from sysfs. */
namespace UsbIdentityLinux
{
/** The unit of sound card `card` as the sysfs under `sysfsRoot` ("/sys") describes it: the
    card's device (class/sound/cardN/device) is the USB interface that snd-usb-audio bound;
    the USB device is the first folder above it with busnum, devpath, idVendor and idProduct.
    Not known for a card that is not there, or that is not on USB (PCI, a platform device). */
UsbIdentity identityOfCard (const juce::File& sysfsRoot, int card);

/** The unit behind a sequencer port given as JUCE identifies it ("client-port"): its client's
    card's, where the client is a card's kernel client; not known for any other port. */
UsbIdentity identityOfSequencerPort (const juce::String& sequencerIdentifier);
} // namespace UsbIdentityLinux
