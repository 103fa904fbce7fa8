/*
 * Hashes the block with JUCE's SHA256 and returns its hexadecimal text.
 */
#include "Sha256.h"

#include <juce_cryptography/juce_cryptography.h>

juce::String sha256Hex (const void* data, size_t size)
{
    return juce::SHA256 (data, size).toHexString();
}
