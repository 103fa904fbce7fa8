#pragma once

#include "firmware/FirmwareFormFileClass.h"
#include "support/Bytes.h"
#include "support/Listeners.h"

#include <gtest/gtest.h>

// Shared by the image file tests that run everywhere and those that need POSIX files.

/** The bytes of a small file; written as bytes, since a juce::String holds text. */
inline const Bytes smallFile { 0xf0, 0x01, 0xf7 };

inline juce::String builtInInstead (const juce::String& reason)
{
    return "A firmware file was specified, but " + reason +
           ".\n The application will use the built-in firmware version.";
}

/** The loader kept no bytes and raised exactly this one alert. */
inline void expectRefusedWithAlert (const FirmwareFormFileClass& image, const AlertLog& log, const juce::String& title,
                                    const juce::String& message)
{
    EXPECT_EQ (image.getCodePtr(), nullptr) << title;
    EXPECT_EQ (image.getSize(), 0u) << title;
    ASSERT_EQ (log.alerts.size(), 1u) << title;
    EXPECT_EQ (log.alerts[0].icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (log.alerts[0].title, title);
    EXPECT_EQ (log.alerts[0].message, message);
}
