#include "JuceMidiService.h"

#if JUCE_LINUX
 #include "AlsaCardOutput.h"
#elif JUCE_WINDOWS
 #include "WinMmOutput.h"
#endif

namespace
{
class JuceOutputPort : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> output)
        : port (std::move (output))
    {
    }
    // JUCE reports nothing back: what it sends is taken to have gone.
    juce::Result sendMessageNow (const juce::MidiMessage& message) override
    {
        port->sendMessageNow (message);
        return juce::Result::ok();
    }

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
std::unique_ptr<MidiOutputPort> JuceMidiService::openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot)
{
    if (!getOutputDevices().contains (device))
    {
        whyNot = MidiService::notConnected;
        return nullptr;
    }

#if JUCE_LINUX
    // A card's port goes to its raw MIDI device, which tells what became of each message;
    // a software client's stays with the sequencer.
    if (const auto rawMidiName = AlsaCardOutput::rawMidiNameFor (device.identifier); rawMidiName.isNotEmpty())
        return AlsaCardOutput::open (rawMidiName, whyNot);
#elif JUCE_WINDOWS
    return WinMmOutput::open (device, whyNot);
#endif

    if (auto output = juce::MidiOutput::openDevice (device.identifier))
        return std::make_unique<JuceOutputPort> (std::move (output));

    whyNot = "could not be opened";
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
