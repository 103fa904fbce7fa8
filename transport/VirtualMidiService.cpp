/*
 * Simulates a machine's MIDI ports, set up from environment variables or by calls that add, unplug
 * and replug outputs. Listing outputs, opening one, sending and asking whether a port has gone
 * first read the unplug file again, so an edit to it shows at the next such call. A message goes
 * from an open port through send() to take(), then to the output's capture file. Where both locks
 * are needed, the service's comes before an output's; send() takes the output's alone.
 */
#include "VirtualMidiService.h"

#include <chrono>
#include <cstdio>
#include <set>

// One simulated device, which stays in place while unplugged so that open ports can keep referring
// to it. Its device and unit are written under both locks once others can reach it, so holding
// either one is enough to read them.
struct VirtualMidiService::Output
{
    juce::MidiDeviceInfo device; // changes as it is plugged in again: under the service's lock and this one's
    UsbIdentity usb; // under the service's lock and this one's
    // Counts from 1, as the unplug and ports files do; the index the methods take is one less.
    int number = 0;
    juce::File captureFile;

    std::mutex lock; // guards everything below
    FILE* capture = nullptr;
    bool unplugged = false;
    bool unpluggedByFile = false; // comes back when the unplug file no longer lists it
    int plugIns = 1;

    /** Back in the list as a new device of the same name, as a USB device plugged in again
        comes back: a port opened before stays dead. Or as the very device it was, identifier
        and all, as a sequencer client made again can be given the number its last one freed. */
    void plugBackIn (bool asTheSameDevice = false)
    {
        unplugged = unpluggedByFile = false;

        // Output 2 starts as "virtual-out-2" and comes back as "virtual-out-2-2", then
        // "virtual-out-2-3".
        if (!asTheSameDevice)
            device.identifier = "virtual-out-" + juce::String (number) + "-" + juce::String (++plugIns);
    }

    ~Output()
    {
        if (capture != nullptr)
            std::fclose (capture);
    }

    // Appends one line of time, size and hex bytes, parted by tabs: F8 sent at 1500 microseconds
    // gives "1500", "1", "F8". The caller holds this output's lock, which keeps lines whole when
    // several threads send.
    void writeCaptureLine (const juce::uint8* data, int size, juce::int64 microseconds)
    {
        // Opened at the first message, so an unused port leaves no file; after a failed open the
        // next message tries again.
        if (captureFile != juce::File() && capture == nullptr)
            capture = std::fopen (captureFile.getFullPathName().toRawUTF8(), "a");

        if (capture == nullptr)
            return;

        std::fprintf (capture, "%lld\t%d\t", (long long) microseconds, size);

        for (int i = 0; i < size; ++i)
            std::fprintf (capture, i == 0 ? "%02X" : " %02X", data[i]);

        std::fputc ('\n', capture);
        std::fflush (capture); // a killed process loses nothing already sent
    }
};

//==============================================================================
class VirtualMidiService::OutputPort : public MidiOutputPort
{
public:
    // Reads the identifier without locking: openOutput, which makes the port, holds both locks.
    OutputPort (VirtualMidiService& s, Output& o)
        : service (s),
          output (o),
          openedFor (o.device.identifier)
    {
    }

    juce::Result sendMessageNow (const juce::uint8* bytes, int size) override
    {
        // Must come before send() locks the output, since reading the file takes the service's
        // lock and then each output's.
        service.readUnplugFile(); // an unplugged device takes nothing, whether anyone looked or not
        return service.send (output, openedFor, bytes, size);
    }

    bool hasGone() override
    {
        service.readUnplugFile();
        const std::lock_guard<std::mutex> guard (output.lock);
        // The second test catches a device unplugged and plugged in again between two looks: it is
        // present, but under a new identifier.
        return output.unplugged || output.device.identifier != openedFor;
    }

private:
    VirtualMidiService& service;
    // The port refers to the service and the output, so it must not outlive the service.
    Output& output;
    const juce::String openedFor; // the device's identifier when the port was opened
};

/** Nothing ever arrives on a virtual input. */
class VirtualMidiService::InputPort : public MidiInputPort
{
public:
    void start() override {}
    void stop() override {}
};

//==============================================================================
VirtualMidiService::VirtualMidiService (int numOutputs, int numInputs, juce::File folder, juce::File unplug,
                                        juce::File ports)
    : captureFolder (std::move (folder)),
      unplugFile (std::move (unplug))
{
    // outputs keeps the order of creation, which indexes rely on; listOrder is the order shown to
    // callers, and addOutput can make the two differ.
    for (int k = 1; k <= numOutputs; ++k)
        listOrder.push_back (&makeOutput());

    for (int k = 1; k <= numInputs; ++k)
        inputs.add ({ "Virtual In " + juce::String (k), "virtual-in-" + juce::String (k) });

    // Comes last because the file only describes outputs that exist by now.
    if (ports != juce::File())
        readPortsFile (ports);
}

// Each line holds tab-separated fields: number, name, serial number, socket and vendor:product. A
// line with a bad number or no name is reported and skipped, and the others still count.
void VirtualMidiService::readPortsFile (const juce::File& file)
{
    // A "-" and a field beyond the line's end both read as empty, so trailing fields can be left
    // out.
    const auto field = [] (const juce::StringArray& fields, int index)
    { return fields[index].trim() == "-" ? juce::String() : fields[index].trim(); };

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        const auto number = fields[0].trim().getIntValue();

        if (line.trim().isEmpty())
            continue;

        if (number < 1 || number > (int) outputs.size() || field (fields, 1).isEmpty())
        {
            std::fprintf (stderr, "BRELLOMAT_VIRTUAL_PORTS: \"%s\" describes no virtual output port: ignored\n",
                          line.toRawUTF8());
            continue;
        }

        UsbIdentity usb;
        usb.serialNumber = field (fields, 2);
        usb.socket = field (fields, 3);
        const auto ids = field (fields, 4);
        // Hex on both sides of the colon: "1A2B:0003" gives 6699 and 3. An empty field gives 0 for
        // both.
        usb.vendorId = ids.upToFirstOccurrenceOf (":", false, false).getHexValue32();
        usb.productId = ids.fromFirstOccurrenceOf (":", false, false).getHexValue32();
        describeOutput (number - 1, field (fields, 1), usb);
    }
}

// Adds an output to outputs but not to listOrder, which is left to the caller. Outside the
// constructor the service's lock must be held, as the number comes from the current size.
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
    // The reference stays good after the lock is released: the outputs are held by pointer, so a
    // growing list does not move them. An index out of range throws.
    return *outputs.at ((size_t) outputIndex);
}

VirtualMidiService::~VirtualMidiService() = default;

// Gives null only when the port count variable is unset, and MidiService::instance() then takes
// the real service. A malformed value still gives a virtual service, with no ports, so it never
// falls back to real devices.
std::unique_ptr<VirtualMidiService> VirtualMidiService::fromEnvironment()
{
    const auto* value = std::getenv ("BRELLOMAT_VIRTUAL_MIDI");

    if (value == nullptr)
        return nullptr;

    const juce::String text (value);
    const auto counts = juce::StringArray::fromTokens (text, ",", "");
    // Four digits at most keep the count within an int; spaces around it are allowed, so "2, 1"
    // means two outputs and one input.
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

    // A relative path starts at the working directory, an absolute one is used as it is; an empty
    // variable counts as unset.
    if (const auto* file = std::getenv ("BRELLOMAT_VIRTUAL_UNPLUG"); file != nullptr && *file != 0)
        unplug = juce::File::getCurrentWorkingDirectory().getChildFile (file);

    juce::File ports;

    if (const auto* file = std::getenv ("BRELLOMAT_VIRTUAL_PORTS"); file != nullptr && *file != 0)
    {
        ports = juce::File::getCurrentWorkingDirectory().getChildFile (file);

        if (!ports.existsAsFile())
            std::fprintf (stderr, "BRELLOMAT_VIRTUAL_PORTS: %s is not a file: the ports keep their names\n", file);
    }

    if (const auto* dir = std::getenv ("BRELLOMAT_CAPTURE_DIR"); dir != nullptr && *dir != 0)
    {
        folder = juce::File::getCurrentWorkingDirectory().getChildFile (dir);

        if (!folder.createDirectory())
            std::fprintf (stderr, "BRELLOMAT_CAPTURE_DIR: cannot create %s\n", dir);
    }

    return std::make_unique<VirtualMidiService> (numOutputs, numInputs, folder, unplug, ports);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiService::getOutputDevices()
{
    // Before the guard below: it takes the same lock, which cannot be taken twice by one thread.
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
    return inputs;
}

std::unique_ptr<MidiOutputPort> VirtualMidiService::openOutput (const juce::MidiDeviceInfo& device, juce::String& whyNot)
{
    readUnplugFile();
    const std::lock_guard<std::mutex> guard (lock);

    // A device is the identifier and the name: one plugged in again has another identifier.
    for (auto& output : outputs)
    {
        const std::lock_guard<std::mutex> outputGuard (output->lock);

        if (output->device == device && !output->unplugged)
            return std::make_unique<OutputPort> (*this, *output);
    }

    whyNot = MidiService::notConnected;
    return nullptr;
}

UsbIdentity VirtualMidiService::usbIdentityOf (const juce::MidiDeviceInfo& device)
{
    // Does not ask whether the device is plugged in: an unplugged output still gives its unit
    // while its name and identifier match.
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& output : outputs)
    {
        const std::lock_guard<std::mutex> outputGuard (output->lock);

        if (output->device == device)
            return output->usb;
    }

    return {};
}

std::unique_ptr<MidiInputPort> VirtualMidiService::openInput (const juce::MidiDeviceInfo& device,
                                                              juce::MidiInputCallback* callback)
{
    if (!inputs.contains (device) || callback == nullptr)
        return nullptr;

    return std::make_unique<InputPort>();
}

juce::Result VirtualMidiService::send (Output& output, const juce::String& openedFor, const juce::uint8* bytes, int size)
{
    // Taken before the lock, so waiting for another sender does not shift the time.
    const auto microseconds = nowMicroseconds();
    const std::lock_guard<std::mutex> guard (output.lock);

    // A port opened for "virtual-out-1" fails here once the device is "virtual-out-1-2", but works
    // again if it was plugged back in as the same device.
    if (output.unplugged || output.device.identifier != openedFor)
        return juce::Result::fail ("No such device");

    // Asked before the capture, so a refused message leaves no line there. It runs under the
    // output's lock and must not take that lock again.
    if (const auto taken = take (output.number - 1, bytes, size, microseconds); taken.failed())
        return taken;

    output.writeCaptureLine (bytes, size, microseconds);
    return juce::Result::ok();
}

juce::Result VirtualMidiService::take (int, const juce::uint8*, int, juce::int64)
{
    return juce::Result::ok();
}

void VirtualMidiService::unplugOutput (int outputIndex)
{
    auto& output = outputAt (outputIndex);
    const std::lock_guard<std::mutex> guard (output.lock);
    // unpluggedByFile stays as it was, so an unplug file that does not name this port will not
    // bring it back.
    output.unplugged = true;
}

// Returns the index for later calls, not the place in the list: with two outputs, position 0 lists
// the new one first but returns 2. A position out of range is moved to the nearer end, and an
// empty name keeps the default, "Virtual Out 3" here.
int VirtualMidiService::addOutput (int position, const juce::String& name, const UsbIdentity& usb)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& output = makeOutput();

    if (name.isNotEmpty())
        output.device.name = name;

    output.usb = usb;
    const auto at = (size_t) juce::jlimit (0, (int) listOrder.size(), position);
    listOrder.insert (listOrder.begin() + (std::ptrdiff_t) at, &output);
    return output.number - 1;
}

void VirtualMidiService::describeOutput (int outputIndex, const juce::String& name, const UsbIdentity& usb)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& output = *outputs.at ((size_t) outputIndex);
    const std::lock_guard<std::mutex> outputGuard (output.lock);
    // The identifier stays, yet a device listed under the old name no longer matches and cannot be
    // opened from that listing.
    output.device.name = name;
    output.usb = usb;
}

void VirtualMidiService::plugBackIn (int outputIndex, bool asTheSameDevice)
{
    // Its device changes: under the list's lock too, as every reader of a device holds it.
    const std::lock_guard<std::mutex> guard (lock);
    auto& output = *outputs.at ((size_t) outputIndex);
    const std::lock_guard<std::mutex> outputGuard (output.lock);

    // Does nothing to a port that is plugged in, as a new identifier would cut off the ports open
    // on it.
    if (output.unplugged)
        output.plugBackIn (asTheSameDevice);
}

// Brings the outputs in line with the file; call it with neither lock held.
void VirtualMidiService::readUnplugFile()
{
    if (unplugFile == juce::File())
        return;

    // No file lists nothing: every port it unplugged is back.
    std::set<int> listed;

    for (const auto& number : juce::StringArray::fromTokens (unplugFile.loadFileAsString(), " \t\r\n,", ""))
        listed.insert (number.getIntValue());

    const std::lock_guard<std::mutex> guard (lock);

    for (auto& output : outputs)
    {
        const std::lock_guard<std::mutex> outputGuard (output->lock);

        // A port unplugged by a call and then listed here counts as the file's, and returns once
        // the file drops it.
        if (listed.count (output->number) != 0)
            output->unplugged = output->unpluggedByFile = true;
        else if (output->unpluggedByFile)
            output->plugBackIn();
    }
}

juce::int64 VirtualMidiService::nowMicroseconds()
{
    using namespace std::chrono;
    // A steady clock keeps capture times from running backwards when the system time is set; only
    // the differences between them have meaning.
    return duration_cast<microseconds> (steady_clock::now().time_since_epoch()).count();
}
