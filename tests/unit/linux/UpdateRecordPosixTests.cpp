#include "core/UpdateRecord.h"

#include <gtest/gtest.h>

// A folder no file can be made in, even by root: the kernel's /proc.
TEST (UpdateRecord, AFolderThatTakesNoFileIsToldBeforeAndAfter)
{
    const juce::File file ("/proc/brellomat-record.json");
    const auto why = UpdateRecord::whyNotWritable (file);

    EXPECT_TRUE (why.startsWith ("no file can be made in its folder (")) << why;

    UpdateRecord record;
    const auto written = record.writeTo (file);
    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().isNotEmpty());
    EXPECT_FALSE (file.exists());
}
