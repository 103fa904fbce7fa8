#pragma once

#include "TestMidiService.h"

/** Virtual MIDI ports that stand in for the process's MIDI service while they live. */
struct VirtualPorts
{
    VirtualPorts (int numOutputs, int numInputs = 0, juce::File captureFolder = {}, juce::File unplugFile = {})
        : service (numOutputs, numInputs, std::move (captureFolder), std::move (unplugFile)),
          override (service)
    {
    }

    TestMidiService service;
    MidiService::ScopedOverride override;
};
