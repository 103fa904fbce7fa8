#include "JuceMidiService.h"

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (const auto& device : devices)
        names.add (device.name);

    return names;
}

class JuceOutputPort : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> output)
        : port (std::move (output))
    {
    }
    void sendMessageNow (const juce::MidiMessage& message) override { port->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> port;
};

class JuceInputPort : public MidiInputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> input)
        : port (std::move (input))
    {
    }
    void start() override { port->start(); }
    void stop() override { port->stop(); }

private:
    std::unique_ptr<juce::MidiInput> port;
};
} // namespace

juce::StringArray JuceMidiService::getOutputNames()
{
    return namesOf (juce::MidiOutput::getAvailableDevices());
}

juce::StringArray JuceMidiService::getInputNames()
{
    return namesOf (juce::MidiInput::getAvailableDevices());
}

std::unique_ptr<MidiOutputPort> JuceMidiService::openOutput (int index)
{
    const auto devices = juce::MidiOutput::getAvailableDevices();

    if (!juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;

    if (auto output = juce::MidiOutput::openDevice (devices[index].identifier))
        return std::make_unique<JuceOutputPort> (std::move (output));

    return nullptr;
}

std::unique_ptr<MidiInputPort> JuceMidiService::openInput (int index, juce::MidiInputCallback* callback)
{
    const auto devices = juce::MidiInput::getAvailableDevices();

    if (!juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;

    if (auto input = juce::MidiInput::openDevice (devices[index].identifier, callback))
        return std::make_unique<JuceInputPort> (std::move (input));

    return nullptr;
}
