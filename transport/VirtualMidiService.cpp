#include "VirtualMidiService.h"

#include <cstdio>
#include <deque>

struct VirtualMidiService::Output
{
    juce::MidiDeviceInfo device;
    int number = 0;
    juce::File captureFile;

    std::mutex lock; // guards everything below
    std::vector<SentMessage> sent;
    FILE* capture = nullptr;
    bool failsToOpen = false;
    juce::String whyNotOpened;
    bool unplugged = false;
    juce::String refusal; // sends fail with this, when set

    ~Output()
    {
        if (capture != nullptr)
            std::fclose (capture);
    }

    juce::Result record (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        SentMessage entry { nowMicroseconds(), { data, data + message.getRawDataSize() } };

        const std::lock_guard<std::mutex> guard (lock);

        if (unplugged)
            return juce::Result::fail ("No such device");

        if (refusal.isNotEmpty())
            return juce::Result::fail (refusal);

        if (captureFile != juce::File() && capture == nullptr)
            capture = std::fopen (captureFile.getFullPathName().toRawUTF8(), "a");

        if (capture != nullptr)
        {
            std::fprintf (capture, "%lld\t%d\t", (long long) entry.microseconds, (int) entry.bytes.size());

            for (size_t i = 0; i < entry.bytes.size(); ++i)
                std::fprintf (capture, i == 0 ? "%02X" : " %02X", entry.bytes[i]);

            std::fputc ('\n', capture);
            std::fflush (capture); // a killed process loses nothing already sent
        }

        sent.push_back (std::move (entry));
        return juce::Result::ok();
    }
};

struct VirtualMidiService::Input
{
    juce::MidiDeviceInfo device;
    int number = 0;
    bool failsToOpen = false; // guarded by the service's lock
    std::vector<InputPort*> startedPorts; // guarded by the service's lock
};

//==============================================================================
class VirtualMidiService::OutputPort : public MidiOutputPort
{
public:
    OutputPort (VirtualMidiService& s, Output& o)
        : service (s),
          output (o)
    {
    }
    ~OutputPort() override { service.logEvent ("close out " + juce::String (output.number)); }

    juce::Result sendMessageNow (const juce::MidiMessage& message) override
    {
        if (service.onSend)
            service.onSend();

        service.readUnplugFile(); // an unplugged device takes nothing, whether anyone looked or not

        return output.record (message);
    }

private:
    VirtualMidiService& service;
    Output& output;
};

//==============================================================================
/** Delivers what it is fed from a thread of its own, assembling a SysEx that arrives in
    pieces into one message, as a MIDI service does. */
class VirtualMidiService::InputPort : public MidiInputPort, private juce::Thread
{
public:
    InputPort (VirtualMidiService& s, Input& i, juce::MidiInputCallback* cb)
        : Thread ("Virtual MIDI In " + juce::String (i.number)),
          service (s),
          input (i),
          callback (cb)
    {
    }

    ~InputPort() override
    {
        stopDelivering();
        service.logEvent ("close in " + juce::String (input.number));
    }

    void start() override
    {
        if (isThreadRunning())
            return;

        startThread();
        {
            const std::lock_guard<std::mutex> guard (service.lock);
            input.startedPorts.push_back (this);
        }
        service.logEvent ("start in " + juce::String (input.number));
    }

    void stop() override
    {
        if (stopDelivering())
            service.logEvent ("stop in " + juce::String (input.number));
    }

    /** Called with the service's lock held; returns once the pieces have been delivered. */
    void deliver (std::vector<std::vector<juce::uint8>> pieces)
    {
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            queue.insert (queue.end(), pieces.begin(), pieces.end());
            delivered.reset();
        }

        notify();
        delivered.wait (10000);
    }

private:
    bool stopDelivering()
    {
        {
            const std::lock_guard<std::mutex> guard (service.lock);
            auto& ports = input.startedPorts;
            ports.erase (std::remove (ports.begin(), ports.end(), this), ports.end());
        }

        if (!isThreadRunning())
            return false;

        stopThread (2000);
        return true;
    }

    void run() override
    {
        std::vector<juce::uint8> pending;

        while (!threadShouldExit())
        {
            std::deque<std::vector<juce::uint8>> pieces;
            {
                const std::lock_guard<std::mutex> guard (queueLock);
                pieces.swap (queue);
            }

            for (const auto& piece : pieces)
                handlePiece (piece, pending);

            if (!pieces.empty())
                delivered.signal();

            wait (50);
        }
    }

    void handlePiece (const std::vector<juce::uint8>& piece, std::vector<juce::uint8>& pending)
    {
        if (piece.empty())
            return;

        if (pending.empty() && piece.front() != 0xf0)
        {
            callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage (piece.data(), (int) piece.size(), 0));
            return;
        }

        pending.insert (pending.end(), piece.begin(), piece.end());

        if (pending.back() == 0xf7)
        {
            callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage (pending.data(), (int) pending.size(), 0));
            pending.clear();
        }
        else
        {
            callback->handlePartialSysexMessage (nullptr, pending.data(), (int) pending.size(), 0);
        }
    }

    VirtualMidiService& service;
    Input& input;
    juce::MidiInputCallback* callback;

    std::mutex queueLock;
    std::deque<std::vector<juce::uint8>> queue;
    juce::WaitableEvent delivered { true };
};

//==============================================================================
VirtualMidiService::VirtualMidiService (int numOutputs, int numInputs, juce::File folder, juce::File unplug)
    : captureFolder (std::move (folder)),
      unplugFile (std::move (unplug))
{
    for (int k = 1; k <= numOutputs; ++k)
        listOrder.push_back (&makeOutput());

    for (int k = 1; k <= numInputs; ++k)
    {
        auto input = std::make_unique<Input>();
        input->device = { "Virtual In " + juce::String (k), "virtual-in-" + juce::String (k) };
        input->number = k;
        inputs.push_back (std::move (input));
    }
}

VirtualMidiService::Output& VirtualMidiService::makeOutput()
{
    auto output = std::make_unique<Output>();
    const auto k = juce::String ((int) outputs.size() + 1);
    output->device = { "Virtual Out " + k, "virtual-out-" + k };
    output->number = (int) outputs.size() + 1;

    if (captureFolder != juce::File())
        output->captureFile = captureFolder.getChildFile ("out-" + k + ".tsv");

    outputs.push_back (std::move (output));
    return *outputs.back();
}

VirtualMidiService::Output& VirtualMidiService::outputAt (int outputIndex) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return *outputs.at ((size_t) outputIndex);
}

VirtualMidiService::~VirtualMidiService() = default;

std::unique_ptr<VirtualMidiService> VirtualMidiService::fromEnvironment()
{
    const auto* value = std::getenv ("BRELLOMAT_VIRTUAL_MIDI");

    if (value == nullptr)
        return nullptr;

    const juce::String text (value);
    const auto counts = juce::StringArray::fromTokens (text, ",", "");
    const auto isCount = [] (const juce::String& s)
    { return s.trim().isNotEmpty() && s.trim().containsOnly ("0123456789") && s.trim().length() <= 4; };

    int numOutputs = 0, numInputs = 0;

    if ((counts.size() == 1 || counts.size() == 2) && isCount (counts[0]) &&
        (counts.size() == 1 || isCount (counts[1])))
    {
        numOutputs = counts[0].trim().getIntValue();
        numInputs = counts.size() == 2 ? counts[1].trim().getIntValue() : 0;
    }
    else
    {
        std::fprintf (stderr, "BRELLOMAT_VIRTUAL_MIDI must be N or N,M (port counts), not \"%s\": no ports\n", value);
    }

    juce::File folder, unplug;

    if (const auto* file = std::getenv ("BRELLOMAT_VIRTUAL_UNPLUG"); file != nullptr && *file != 0)
        unplug = juce::File::getCurrentWorkingDirectory().getChildFile (file);

    if (const auto* dir = std::getenv ("BRELLOMAT_CAPTURE_DIR"); dir != nullptr && *dir != 0)
    {
        folder = juce::File::getCurrentWorkingDirectory().getChildFile (dir);

        if (!folder.createDirectory())
            std::fprintf (stderr, "BRELLOMAT_CAPTURE_DIR: cannot create %s\n", dir);
    }

    return std::make_unique<VirtualMidiService> (numOutputs, numInputs, folder, unplug);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiService::getOutputDevices()
{
    readUnplugFile();
    juce::Array<juce::MidiDeviceInfo> devices;
    const std::lock_guard<std::mutex> guard (lock);

    for (auto* output : listOrder)
    {
        const std::lock_guard<std::mutex> outputGuard (output->lock);

        if (!output->unplugged)
            devices.add (output->device);
    }

    return devices;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiService::getInputDevices()
{
    juce::Array<juce::MidiDeviceInfo> devices;

    for (auto& input : inputs)
        devices.add (input->device);

    return devices;
}

std::unique_ptr<MidiOutputPort> VirtualMidiService::openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot)
{
    readUnplugFile();
    Output* found = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto& output : outputs)
            if (output->device == device)
                found = output.get();
    }

    if (found == nullptr)
    {
        whyNot = MidiService::notConnected;
        return nullptr;
    }

    {
        const std::lock_guard<std::mutex> guard (found->lock);

        if (found->unplugged)
        {
            whyNot = MidiService::notConnected;
            return nullptr;
        }

        if (found->failsToOpen)
        {
            whyNot = found->whyNotOpened;
            return nullptr;
        }
    }

    logEvent ("open out " + juce::String (found->number));
    return std::make_unique<OutputPort> (*this, *found);
}

std::unique_ptr<MidiInputPort> VirtualMidiService::openInput (const juce::MidiDeviceInfo& device,
                                                              juce::MidiInputCallback* callback)
{
    Input* found = nullptr;

    for (auto& input : inputs)
        if (input->device == device)
            found = input.get();

    if (found == nullptr || callback == nullptr)
        return nullptr;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (found->failsToOpen)
            return nullptr;
    }

    logEvent ("open in " + juce::String (found->number));
    return std::make_unique<InputPort> (*this, *found, callback);
}

std::vector<VirtualMidiService::SentMessage> VirtualMidiService::sentTo (int outputIndex) const
{
    auto& output = outputAt (outputIndex);
    const std::lock_guard<std::mutex> guard (output.lock);
    return output.sent;
}

void VirtualMidiService::failToOpenOutput (int outputIndex, const juce::String& whyNot)
{
    auto& output = outputAt (outputIndex);
    const std::lock_guard<std::mutex> guard (output.lock);
    output.failsToOpen = true;
    output.whyNotOpened = whyNot;
}

void VirtualMidiService::refuseSends (int outputIndex, const juce::String& why)
{
    auto& output = outputAt (outputIndex);
    const std::lock_guard<std::mutex> guard (output.lock);
    output.refusal = why;
}

void VirtualMidiService::failToOpenInput (int inputIndex)
{
    const std::lock_guard<std::mutex> guard (lock);
    inputs.at ((size_t) inputIndex)->failsToOpen = true;
}

void VirtualMidiService::unplugOutput (int outputIndex)
{
    auto& output = outputAt (outputIndex);
    const std::lock_guard<std::mutex> guard (output.lock);
    output.unplugged = true;
}

int VirtualMidiService::plugInOutput (int position)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& output = makeOutput();
    const auto at = (size_t) juce::jlimit (0, (int) listOrder.size(), position);
    listOrder.insert (listOrder.begin() + (std::ptrdiff_t) at, &output);
    return output.number - 1;
}

void VirtualMidiService::readUnplugFile()
{
    if (unplugFile == juce::File() || !unplugFile.existsAsFile())
        return;

    for (const auto& number : juce::StringArray::fromTokens (unplugFile.loadFileAsString(), " \t\r\n,", ""))
    {
        const auto index = number.getIntValue() - 1;
        const std::lock_guard<std::mutex> guard (lock);

        if (juce::isPositiveAndBelow (index, (int) outputs.size()))
        {
            const std::lock_guard<std::mutex> outputGuard (outputs[(size_t) index]->lock);
            outputs[(size_t) index]->unplugged = true;
        }
    }
}

void VirtualMidiService::deliverToInput (int inputIndex, const std::vector<juce::uint8>& bytes, size_t pieceSize)
{
    std::vector<std::vector<juce::uint8>> pieces;

    for (size_t start = 0; start < bytes.size(); start += pieceSize == 0 ? bytes.size() : pieceSize)
    {
        const auto end = pieceSize == 0 ? bytes.size() : std::min (bytes.size(), start + pieceSize);
        pieces.emplace_back (bytes.begin() + (std::ptrdiff_t) start, bytes.begin() + (std::ptrdiff_t) end);
    }

    // Held while delivering, so that no port can stop and go away meanwhile.
    const std::lock_guard<std::mutex> guard (lock);

    for (auto* port : inputs.at ((size_t) inputIndex)->startedPorts)
        port->deliver (pieces);
}

juce::StringArray VirtualMidiService::getEvents() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return events;
}

void VirtualMidiService::logEvent (const juce::String& event)
{
    const std::lock_guard<std::mutex> guard (lock);
    events.add (event);
}

juce::int64 VirtualMidiService::nowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds> (steady_clock::now().time_since_epoch()).count();
}
