#pragma once

#include <juce_core/juce_core.h>

/** SHA-256 of a block of bytes, as 64 lowercase hex digits, the form sha256sum prints. Pure. */
juce::String sha256Hex (const void* data, size_t size);
