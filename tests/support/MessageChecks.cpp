/*
 * Compares two lists of messages and words the failure, showing at most the first 12 bytes of each
 * differing message.
 */
#include "MessageChecks.h"

#include <iomanip>
#include <sstream>

namespace
{
std::string hex (const Bytes& bytes)
{
    constexpr size_t shown = 12;
    std::ostringstream text;
    // The size goes out before std::hex is set, so it stays decimal: 14 bytes give "14 bytes:",
    // twelve pairs and " ...".
    text << bytes.size() << " bytes:" << std::hex << std::uppercase << std::setfill ('0');

    for (size_t i = 0; i < std::min (bytes.size(), shown); ++i)
        text << ' ' << std::setw (2) << (int) bytes[i];

    if (bytes.size() > shown)
        text << " ...";

    return text.str();
}
} // namespace

testing::AssertionResult messagesAre (const std::vector<Bytes>& received, const std::vector<Bytes>& expected)
{
    // Contents come before counts, so a lost message is reported where the lists first part.
    for (size_t k = 0; k < std::min (received.size(), expected.size()); ++k)
        if (received[k] != expected[k])
            return testing::AssertionFailure()
                   << "message " << k << " is " << hex (received[k]) << ", expected " << hex (expected[k]);

    if (received.size() != expected.size())
        return testing::AssertionFailure() << received.size() << " messages received, expected " << expected.size();

    return testing::AssertionSuccess();
}
