#pragma once

#include <juce_core/juce_core.h>
#include <initializer_list>
#include <vector>

/** Bytes as images, messages and captures hold them. */
using Bytes = std::vector<juce::uint8>;

/** A SysEx message of the given length: F0, data bytes below 0x80, F7. */
Bytes sysexMessage (size_t length, juce::uint8 seed = 1);

/** Messages of these lengths back to back, each with data bytes of its own. */
Bytes sysexImage (const std::vector<size_t>& lengths);

/** The bytes of the built-in firmware image. */
Bytes builtInImage();

/** An image cut after each F7: the messages of a whole image, as the upload walks it. A
    last piece without an F7 is kept as it is. */
std::vector<Bytes> splitMessages (const Bytes& image);

/** The bytes of recorded messages (anything with a bytes member), back to back. */
template <typename Messages>
Bytes joinedBytes (const Messages& messages)
{
    Bytes bytes;

    for (const auto& message : messages)
        bytes.insert (bytes.end(), message.bytes.begin(), message.bytes.end());

    return bytes;
}

template <typename Message>
Bytes joined (const std::vector<Message>& messages)
{
    return joinedBytes (messages);
}

template <typename Message>
Bytes joined (std::initializer_list<Message> messages)
{
    return joinedBytes (messages);
}

/** The lengths of recorded messages (anything with a bytes member). */
template <typename Message>
std::vector<size_t> lengthsOf (const std::vector<Message>& messages)
{
    std::vector<size_t> lengths;

    for (const auto& message : messages)
        lengths.push_back (message.bytes.size());

    return lengths;
}
