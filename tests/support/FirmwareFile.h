#pragma once

#include "Bytes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <string>

/** A firmware file of these bytes in a folder of its own, removed afterwards. */
struct FirmwareFile
{
    explicit FirmwareFile (const Bytes& bytes) { EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size())); }

    std::string path() const { return file.getFullPathName().toStdString(); }

    TempFolder folder;
    juce::File file = folder.file ("plinx.syx");
};
