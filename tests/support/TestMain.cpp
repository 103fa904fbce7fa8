#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <iostream>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

/** Fails the running test on a failed JUCE assertion (jassert, JUCE_ASSERT_MESSAGE_THREAD),
    whichever thread it fails on; every line logged still goes to standard error. */
class AssertionsFailTests : public juce::Logger
{
public:
    std::atomic<int> failures { 0 };

private:
    void logMessage (const juce::String& message) override
    {
        const auto line = message.toStdString();
        std::cerr << line << std::endl;

        if (message.startsWith ("JUCE Assertion failure"))
        {
            ++failures;
            ADD_FAILURE() << line << " (on "
                          << (juce::MessageManager::existsAndIsCurrentThread() ? "the message thread"
                                                                               : "another thread")
                          << ")";
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    // With a factory that makes no application, JUCE treats the process as a standalone
    // app and installs its own X error handlers, which windows under Xvfb need.
    juce::JUCEApplicationBase::createInstance = &noApplication;

#if JUCE_LINUX
    // JUCE loads libX11 at run time and unloads it at exit, after which LeakSanitizer finds
    // what libX11 still held with nothing pointing at it. Kept loaded to the end, that memory
    // is held, not leaked. Without libX11, nothing is loaded.
    dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
#endif

    testing::InitGoogleTest (&argc, argv);
    AssertionsFailTests assertions;
    juce::Logger::setCurrentLogger (&assertions);
    int result = 0;
    int failuresInTests = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
        failuresInTests = assertions.failures;
    }

    // An assertion that fails as JUCE shuts down comes after every test has been counted.
    const bool failedAfterTests = assertions.failures > failuresInTests;
    juce::Logger::setCurrentLogger (nullptr);
    return result != 0 || failedAfterTests ? 1 : 0;
}
