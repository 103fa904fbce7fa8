#pragma once

#include <juce_core/juce_core.h>

/** SHA-256 (FIPS 180-4) of a block of bytes, as 64 lowercase hex digits, the form sha256sum
    prints. The JUCE modules the project links have no hash of this kind (juce_cryptography
    is not among them). Pure. */
juce::String sha256Hex (const void* data, size_t size);
