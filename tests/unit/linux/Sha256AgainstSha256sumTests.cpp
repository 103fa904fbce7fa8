#include "core/Sha256.h"
#include "support/Bytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
/** The digest coreutils' sha256sum gives for the file. */
juce::String sha256sumOf (const juce::File& file)
{
    juce::ChildProcess child;

    if (!child.start (juce::StringArray { "sha256sum", file.getFullPathName() }))
        return "sha256sum did not start";

    return child.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false);
}
} // namespace

// Every length around a block's edges (55 leaves room for the length in the last block, 56
// does not), and the built-in image, against a hash made by other code.
TEST (Sha256, AgreesWithSha256sumAroundTheBlockEdges)
{
    TempFolder folder;
    const auto file = folder.file ("bytes");
    auto image = builtInImage();

    for (const size_t length : { 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000 })
    {
        const Bytes bytes (image.begin(), image.begin() + (long) length);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (sha256Hex (bytes.data(), bytes.size()), sha256sumOf (file)) << length << " bytes";
    }

    ASSERT_TRUE (file.replaceWithData (image.data(), image.size()));
    EXPECT_EQ (sha256Hex (image.data(), image.size()), sha256sumOf (file)) << "the built-in image";
}
