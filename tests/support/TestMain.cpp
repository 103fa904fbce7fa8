#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    // With a factory that makes no application, JUCE treats the process as a standalone
    // app and installs its own X error handlers, which windows under Xvfb need.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
