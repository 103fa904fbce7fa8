#pragma once

#include "MidiService.h"

/** Windows: a MIDI output written through the multimedia API (winmm) with the outcome of
    every send. JUCE's own output discards the errors of midiOutLongMsg and waits for the
    driver to finish a SysEx without a limit, which never comes on an unplugged device. */
namespace WinMmOutput
{
/** Opens the output that JUCE lists as this device. */
std::unique_ptr<MidiOutputPort> open (const juce::MidiDeviceInfo& device, juce::String& whyNot);
} // namespace WinMmOutput
