#pragma once

#include "MidiService.h"

/** Windows: a MIDI output written through the multimedia API (winmm) with the outcome of
    every send. JUCE's own output discards the errors of midiOutLongMsg and waits for the
    driver to finish a SysEx without a limit, which never comes on an unplugged device. */
namespace WinMmOutput
{
/** Opens the output that JUCE lists as this device, and only that device: winmm opens by
    number, and a device plugged in or out meanwhile gives the number to another. */
std::unique_ptr<MidiOutputPort> open (const juce::MidiDeviceInfo& device, juce::String& whyNot);

/** The USB unit of the device JUCE lists as this one, from the device interface its driver
    tells (WinMmDecisions::identityOfInterfacePath); not known where the driver tells none, or
    the device cannot be told apart from the ones plugged in or out meanwhile. */
UsbIdentity usbIdentityOf (const juce::MidiDeviceInfo& device);
} // namespace WinMmOutput
