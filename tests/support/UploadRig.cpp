#include "UploadRig.h"

Bytes sysexMessage (size_t length, juce::uint8 seed)
{
    Bytes message (length);

    for (size_t i = 0; i < length; ++i)
        message[i] = (juce::uint8) ((seed + i * 37) & 0x7f);

    message.front() = 0xf0;
    message.back() = 0xf7;
    return message;
}

Bytes sysexImage (const std::vector<size_t>& lengths)
{
    Bytes image;
    juce::uint8 seed = 1;

    for (auto length : lengths)
    {
        const auto message = sysexMessage (length, seed++);
        image.insert (image.end(), message.begin(), message.end());
    }

    return image;
}

int ObservedTransport::Tx (const void* data, unsigned long length)
{
    if (observe)
        observations.push_back (observe());

    const auto number = ++sends;

    if (beforeSend)
        beforeSend (number);

    const auto result = MidiInterfaceClass::Tx (data, length);

    if (afterSend)
        afterSend (number);

    return result;
}

QuitWatch::QuitWatch (bool autoupdateFlag)
{
    autoupdate = autoupdateFlag;
    setQuitRequestHandler ([this] { ++requests; });
}

QuitWatch::~QuitWatch()
{
    setQuitRequestHandler ({});
    autoupdate = false;
}

std::vector<size_t> lengthsOf (const std::vector<VirtualMidiService::SentMessage>& sent)
{
    std::vector<size_t> lengths;

    for (const auto& message : sent)
        lengths.push_back (message.bytes.size());

    return lengths;
}

Bytes concatenated (const std::vector<VirtualMidiService::SentMessage>& sent)
{
    Bytes bytes;

    for (const auto& message : sent)
        bytes.insert (bytes.end(), message.bytes.begin(), message.bytes.end());

    return bytes;
}
