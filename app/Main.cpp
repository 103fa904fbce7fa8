#include "Application.h"

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new Application();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplication::main (argc, (const char**) argv);
}
