/*
 * Chooses the MIDI service for the process and builds the port calls on a service's device calls.
 * Listing pairs each output device with its USB unit; opening a listed port goes through
 * openOutput and then compares the unit again. The defaults here suit a service that announces no
 * changes and knows no USB units.
 */
#include "MidiService.h"
#include "JuceMidiService.h"
#include "VirtualMidiService.h"

MidiService* MidiService::overridden = nullptr;

MidiService& MidiService::instance()
{
    // Looked at on each call, so an override made after the first use still takes effect.
    if (overridden != nullptr)
        return *overridden;

    static const std::unique_ptr<MidiService> service = []() -> std::unique_ptr<MidiService>
    {
        if (auto virtualService = VirtualMidiService::fromEnvironment())
            return virtualService;

        return std::make_unique<JuceMidiService>();
    }();

    return *service;
}

std::unique_ptr<MidiService::PortChangeAnnouncements> MidiService::announcePortChanges (std::function<void()>)
{
    return nullptr;
}

UsbIdentity MidiService::usbIdentityOf (const juce::MidiDeviceInfo&)
{
    return {};
}

PortList MidiService::listOutputs()
{
    PortList ports;

    for (const auto& device : getOutputDevices())
        ports.add ({ device, usbIdentityOf (device) });

    return ports;
}

std::unique_ptr<MidiOutputPort> MidiService::openPort (const ListedPort& port, juce::String& whyNot)
{
    auto opened = openOutput (port.device, whyNot);

    // A card numbered again gives the same identifier to whichever unit came last.
    if (opened != nullptr && usbIdentityOf (port.device) != port.usb)
    {
        whyNot = notConnected;
        // Returning destroys the opened port, which closes it before any message went out.
        return nullptr;
    }

    return opened;
}

juce::StringArray MidiService::getOutputNames()
{
    juce::StringArray names;

    for (const auto& device : getOutputDevices())
        names.add (device.name);

    return names;
}

MidiService::ScopedOverride::ScopedOverride (MidiService& replacement)
    : previous (overridden)
{
    overridden = &replacement;
}

MidiService::ScopedOverride::~ScopedOverride()
{
    // Putting back the earlier pointer lets overrides nest, provided they end in reverse order.
    overridden = previous;
}
