#include "JuceMidiService.h"

#if JUCE_LINUX
 #include "AlsaCardOutput.h"
 #include "SequencerAnnouncements.h"
 #include "SequencerPortPresence.h"
 #include "UsbIdentityLinux.h"
#elif JUCE_WINDOWS
 #include "WinMmOutput.h"
#endif

#include <cstdlib>
#include <memory>
#include <mutex>

namespace
{
/** On Linux every MidiOutput of the process is a port of one ALSA sequencer client, whose
    handle JUCE uses from whichever thread sends, without a lock, and which alsa-lib does not
    guard: a SysEx event is copied, header and bytes, into the handle's one buffer before it
    is written. Two upload threads sending at once (several pedals) then sent each other's
    messages: one pedal got a message twice and another lost it. Every call of this service
    into JUCE's MIDI devices takes this lock, so one of them at a time uses the client. */
std::mutex& sequencerLock()
{
    static std::mutex lock;
    return lock;
}

class JuceOutputPort : public MidiOutputPort
{
public:
    JuceOutputPort (MidiService& s, const juce::MidiDeviceInfo& openedFor, std::unique_ptr<juce::MidiOutput> output)
        : service (s),
          device (openedFor),
          port (std::move (output))
#if JUCE_LINUX
          ,
          presence (openedFor)
#endif
    {
    }

    ~JuceOutputPort() override
    {
        const std::lock_guard<std::mutex> guard (sequencerLock());
        port = nullptr; // deletes its port of the shared client
    }

    // JUCE reports nothing back: what it sends is taken to have gone. It sends only a
    // juce::MidiMessage, a copy, whose allocation JUCE does not check: asked for first here,
    // so that a message larger than the memory left fails the send instead of the process.
    juce::Result sendMessageNow (const juce::uint8* bytes, int size) override
    {
        if (const auto room = std::unique_ptr<void, decltype (&std::free)> (std::malloc ((size_t) size), &std::free);
            room == nullptr)
            return juce::Result::fail ("not enough memory to send a message of " + juce::String (size) + " bytes");

        const juce::MidiMessage message (bytes, size, 0);
        const std::lock_guard<std::mutex> guard (sequencerLock());
        port->sendMessageNow (message);
        return juce::Result::ok();
    }

    // JUCE's send says nothing of a destination that has gone, so the port is looked up.
    bool hasGone() override
    {
#if JUCE_LINUX
        if (const auto there = presence.isThere())
            return !*there;
#endif
        return !service.getOutputDevices().contains (device);
    }

private:
    MidiService& service;
    const juce::MidiDeviceInfo device;
    std::unique_ptr<juce::MidiOutput> port;
#if JUCE_LINUX
    SequencerPortPresence presence;
#endif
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

JuceMidiService::JuceMidiService()
{
#if JUCE_LINUX
    // Made once, before anything of the process calls into libasound.
    AlsaCardOutput::keepLibraryErrorsOffStandardError();
#endif
}

juce::Array<juce::MidiDeviceInfo> JuceMidiService::getOutputDevices()
{
    const std::lock_guard<std::mutex> guard (sequencerLock());
    return juce::MidiOutput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiService::getInputDevices()
{
    const std::lock_guard<std::mutex> guard (sequencerLock());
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

    std::unique_ptr<juce::MidiOutput> output;
    {
        const std::lock_guard<std::mutex> guard (sequencerLock());
        output = juce::MidiOutput::openDevice (device.identifier);
    }

    if (output != nullptr)
        return std::make_unique<JuceOutputPort> (*this, device, std::move (output));

    whyNot = "could not be opened";
    return nullptr;
}

UsbIdentity JuceMidiService::usbIdentityOf (const juce::MidiDeviceInfo& device)
{
#if JUCE_LINUX
    return UsbIdentityLinux::identityOfSequencerPort (device.identifier);
#elif JUCE_WINDOWS
    return WinMmOutput::usbIdentityOf (device);
#else
    return MidiService::usbIdentityOf (device);
#endif
}

std::unique_ptr<MidiInputPort> JuceMidiService::openInput (const juce::MidiDeviceInfo& device,
                                                           juce::MidiInputCallback* callback)
{
    if (!getInputDevices().contains (device))
        return nullptr;

    std::unique_ptr<juce::MidiInput> input;
    {
        const std::lock_guard<std::mutex> guard (sequencerLock());
        input = juce::MidiInput::openDevice (device.identifier, callback);
    }

    if (input != nullptr)
        return std::make_unique<JuceInputPort> (std::move (input));

    return nullptr;
}

std::unique_ptr<MidiService::PortChangeAnnouncements> JuceMidiService::announcePortChanges (std::function<void()> onChange)
{
#if JUCE_LINUX
    return SequencerAnnouncements::subscribe (std::move (onChange));
#else
    return MidiService::announcePortChanges (std::move (onChange));
#endif
}
