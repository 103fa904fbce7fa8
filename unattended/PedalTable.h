#pragma once

#include "core/UpdateRecord.h"

/** The table that ends an update of several pedals: how many ended which way, then a row
    a pedal (its id, port and unit, result, messages and bytes sent of all, the time its update
    took) with, for each one that did not complete, the reason. Every line begins with
    "Brellomat: ", as the report's other lines do. Pure. */
juce::String pedalTable (const std::vector<UpdateRecord::Pedal>& pedals);

/** 2 "Virtual Out 2", 3 "Plinx MIDI 1" (serial 0002): how the report names a pedal, by the id
    --list-ports prints, the port's name and, where it is known, its unit. */
juce::String pedalLabel (int id, const juce::String& portName, const UsbIdentity& usb = {});
