#pragma once

#include "MidiService.h"

/** The real MIDI service, through JUCE. Ports are opened by the identifier of the device
    that has the index at the time of opening. */
class JuceMidiService : public MidiService
{
public:
    juce::StringArray getOutputNames() override;
    juce::StringArray getInputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;
    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback* callback) override;
};
