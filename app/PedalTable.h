#pragma once

#include "core/UpdateRecord.h"

/** The table that ends an update of several pedals: how many ended which way, then a row
    a pedal (its id and port, result, messages and bytes sent of all, the time its update
    took) with, for each one that did not complete, the reason. Every line begins with
    "Brellomat: ", as the report's other lines do. Pure. */
juce::String pedalTable (const std::vector<UpdateRecord::Pedal>& pedals);
