#pragma once

#include "MidiService.h"

/** The real MIDI service, through JUCE: devices listed and opened by their identifiers. A
    message goes out through a path that tells whether it was sent: on Linux a sound card's
    port through its raw MIDI device (AlsaCardOutput), on Windows through winmm with a time
    limit (WinMmOutput); elsewhere, and for software ports, through JUCE's MidiOutput. */
class JuceMidiService : public MidiService
{
public:
    JuceMidiService();

    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device,
                                              juce::MidiInputCallback* callback) override;

    /** Linux: the unit of a USB card's port, from sysfs (UsbIdentityLinux); Windows: from the
        driver's device interface (WinMmOutput); elsewhere, and for other ports, not known. */
    UsbIdentity usbIdentityOf (const juce::MidiDeviceInfo& device) override;

    /** Linux: the sequencer's announcements (SequencerAnnouncements); elsewhere none. */
    std::unique_ptr<PortChangeAnnouncements> announcePortChanges (std::function<void()> onChange) override;
};
