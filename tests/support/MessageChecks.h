#pragma once

#include "Bytes.h"

#include <gtest/gtest.h>

// What a port got, read message by message against the image's messages. Joined bytes hide
// a message cut in two or two sent as one; these name the first message that differs.

/** The bytes of each recorded message (anything with a bytes member), in order. */
template <typename Messages>
std::vector<Bytes> bytesOfEach (const Messages& messages)
{
    std::vector<Bytes> each;

    for (const auto& message : messages)
        each.push_back (message.bytes);

    return each;
}

/** As many messages as expected, and message k equal to expected message k. */
testing::AssertionResult messagesAre (const std::vector<Bytes>& received, const std::vector<Bytes>& expected);

/** The image's messages, every one, each as one message of its own. */
template <typename Messages>
testing::AssertionResult sameMessages (const Messages& received, const Bytes& image)
{
    return messagesAre (bytesOfEach (received), splitMessages (image));
}

/** The image's first messages, as many as were received, each whole and in order: a send
    that stopped early sent nothing but whole messages from the start. */
template <typename Messages>
testing::AssertionResult wholeMessagesFromTheStart (const Messages& received, const Bytes& image)
{
    auto expected = splitMessages (image);

    if (received.size() > expected.size())
        return testing::AssertionFailure()
               << received.size() << " messages received, the image has " << expected.size();

    expected.resize (received.size());
    return messagesAre (bytesOfEach (received), expected);
}
