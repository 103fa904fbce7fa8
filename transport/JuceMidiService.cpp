#include "JuceMidiService.h"

namespace
{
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

juce::Array<juce::MidiDeviceInfo> JuceMidiService::getOutputDevices()
{
    return juce::MidiOutput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiService::getInputDevices()
{
    return juce::MidiInput::getAvailableDevices();
}

// An identifier alone can come back for another device (ALSA numbers its clients anew), so
// the name must match too.
std::unique_ptr<MidiOutputPort> JuceMidiService::openOutput (const juce::MidiDeviceInfo& device)
{
    if (!getOutputDevices().contains (device))
        return nullptr;

    if (auto output = juce::MidiOutput::openDevice (device.identifier))
        return std::make_unique<JuceOutputPort> (std::move (output));

    return nullptr;
}

std::unique_ptr<MidiInputPort> JuceMidiService::openInput (const juce::MidiDeviceInfo& device,
                                                           juce::MidiInputCallback* callback)
{
    if (!getInputDevices().contains (device))
        return nullptr;

    if (auto input = juce::MidiInput::openDevice (device.identifier, callback))
        return std::make_unique<JuceInputPort> (std::move (input));

    return nullptr;
}
