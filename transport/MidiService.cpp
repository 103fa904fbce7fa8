/*
 * Picks the MIDI service the process uses: an override while one is set, else a virtual or real
 * service created on first use and kept.
 */
#include "MidiService.h"
#include "JuceMidiService.h"
#include "VirtualMidiService.h"

MidiService* MidiService::overridden = nullptr;

MidiService& MidiService::instance()
{
    // Checked on each call, but a reference taken earlier, as MidiPorts does at construction,
    // keeps its service.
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

// The default for services without announcements; null makes PortChangeWatch poll.
std::unique_ptr<MidiService::PortChangeAnnouncements> MidiService::announcePortChanges (std::function<void()>)
{
    return nullptr;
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
    // Nested overrides must end in reverse order.
    overridden = previous;
}
