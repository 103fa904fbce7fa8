#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** What checkSysexImage found. */
struct SysexImageCheck
{
    bool isSendable = false;
    juce::String problem; // plain words, with the byte offset; empty when sendable
    juce::uint32 offset = 0; // where the problem is
    juce::uint32 messageCount = 0;

    /** Where each whole message found ends, in order: the offset just past its 0xF7. The
        next message begins there; the upload sends by these, and never looks for a message
        itself. Empty when there is a problem. */
    std::vector<juce::uint32> messageEnds;
};

/** The longest message, 0xF0 to 0xF7, that can be sent: a MIDI message's size is an int. */
constexpr juce::uint32 largestSysexMessage = 0x7fffffff;

/** Whether an image can be sent whole as SysEx messages: at least two messages back to
    back, each from 0xF0 to the first 0xF7 after it with every byte between below 0x80 and
    no longer than largestSysexMessage, and nothing before, between or after them. Sending part of an image leaves a pedal with
    a corrupt firmware, and a byte of 0x80 or above ends a SysEx in the MIDI stack, so an
    image is checked whole before its first byte goes out. Never reads outside the image.
*/
SysexImageCheck checkSysexImage (const unsigned char* bytes, juce::uint32 size);

/** What the first bytes of an image tell on their own: the problem that checkSysexImage
    finds in every image that begins with them, at the same offset and in the same words
    (isSendable false), or nothing yet (isSendable true) when the bytes that follow decide:
    the bytes end inside a message, or hold fewer than two. messageCount counts the whole
    messages among them. Lets a large file be refused before the rest of it is read. */
SysexImageCheck checkSysexImageStart (const unsigned char* bytes, juce::uint32 size);
