#pragma once

#include "MidiService.h"

/** The real MIDI service, through JUCE: devices listed and opened by their identifiers. */
class JuceMidiService : public MidiService
{
public:
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::MidiDeviceInfo& device) override;
    std::unique_ptr<MidiInputPort> openInput (const juce::MidiDeviceInfo& device,
                                              juce::MidiInputCallback* callback) override;
};
