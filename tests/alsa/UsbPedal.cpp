#include "UsbPedal.h"

#include "support/AppProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace
{
namespace fs = std::filesystem;

/** Each sequencer client that belongs to a sound card, with its card number and ports. */
struct CardClient
{
    int card;
    int client;
    std::vector<std::pair<int, std::string>> ports;
};

std::vector<CardClient> cardClients (snd_seq_t* seq)
{
    std::vector<CardClient> found;

    if (seq == nullptr)
        return found;

    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca (&client);
    snd_seq_port_info_alloca (&port);
    snd_seq_client_info_set_client (client, -1);

    while (snd_seq_query_next_client (seq, client) >= 0)
    {
        const auto card = snd_seq_client_info_get_card (client);

        if (card < 0)
            continue;

        CardClient entry { card, snd_seq_client_info_get_client (client), {} };
        snd_seq_port_info_set_client (port, entry.client);
        snd_seq_port_info_set_port (port, -1);

        while (snd_seq_query_next_port (seq, port) >= 0)
            entry.ports.emplace_back (snd_seq_port_info_get_port (port), snd_seq_port_info_get_name (port));

        found.push_back (std::move (entry));
    }

    return found;
}

/** The emulated controllers by name ("dummy_udc.0", "dummy_udc.1" …), in their order. */
std::vector<std::string> controllers()
{
    std::vector<std::string> names;
    std::error_code error;

    for (const auto& entry : fs::directory_iterator ("/sys/class/udc", error))
        names.push_back (entry.path().filename().string());

    std::sort (names.begin(), names.end());
    return names;
}

/** The folder of a host's sound card's device, resolved: for a USB card its interface. */
std::string cardDevicePath (int card)
{
    std::error_code error;
    const auto path = fs::canonical ("/sys/class/sound/card" + std::to_string (card) + "/device", error);
    return error ? std::string() : path.string();
}
} // namespace

UsbPedal::UsbPedal (int unitNumber)
    : unit (unitNumber),
      gadget (fs::path ("/sys/kernel/config/usb_gadget") /
              (unit == 0 ? std::string ("brellomat-plinx") : "brellomat-plinx-" + std::to_string (unit + 1))),
      function (gadget / "functions/midi.plinx"),
      configuration (gadget / "configs/c.1"),
      cardId (unit == 0 ? std::string ("PlinxGadget") : "PlinxGadget" + std::to_string (unit + 1))
{
    if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
    {
        seq = nullptr;
        fail ("no ALSA sequencer here");
        return;
    }

    snd_seq_set_client_name (seq, "Plinx cable watch");
    // Controller k of dummy_hcd's pairs is plugged into host k: one pedal each.
    if (const auto all = controllers(); (size_t) unit < all.size())
        controller = all[(size_t) unit];

    if (controller.empty())
    {
        fail ("no USB device controller " + std::to_string (unit) +
              " in /sys/class/udc (dummy_hcd, num=2 for two)");
        return;
    }

    // What a run before may have left.
    removeGadget();

    // configfs makes each folder's own contents as the folder is made.
    std::error_code error;

    for (const auto& folder : { gadget / "strings/0x409", configuration / "strings/0x409", function })
    {
        if (!fs::create_directories (folder, error) && error)
        {
            fail ("cannot make " + folder.string() + " (configfs, libcomposite, usb_f_midi): " + error.message());
            return;
        }
    }

    // The Linux Foundation's ids for a composite gadget; the host's driver goes by the class.
    const bool made = write ("idVendor", "0x1d6b") && write ("idProduct", "0x0104") &&
                      write ("strings/0x409/manufacturer", "Korvalt") && write ("strings/0x409/product", "Plinx") &&
                      write ("strings/0x409/serialnumber", serialNumber()) &&
                      write ("configs/c.1/strings/0x409/configuration", "MIDI") &&
                      write ("functions/midi.plinx/id", cardId) && write ("functions/midi.plinx/in_ports", "1") &&
                      write ("functions/midi.plinx/out_ports", "1");

    if (!made)
        return;

    fs::create_directory_symlink (function, configuration / function.filename(), error);

    if (error)
    {
        fail ("cannot add the MIDI function to the gadget's configuration: " + error.message());
        return;
    }

    plugIn();
}

UsbPedal::~UsbPedal()
{
    unplug();
    removeGadget();

    if (seq != nullptr)
        snd_seq_close (seq);
}

std::string UsbPedal::problem() const
{
    const std::lock_guard<std::mutex> guard (problemLock);
    return lastProblem;
}

void UsbPedal::fail (const std::string& why)
{
    const std::lock_guard<std::mutex> guard (problemLock);
    lastProblem = why;
}

bool UsbPedal::write (const std::string& attribute, const std::string& value)
{
    const auto path = gadget / attribute;
    const auto fd = ::open (path.c_str(), O_WRONLY);
    const auto line = value + "\n";
    const bool written = fd >= 0 && ::write (fd, line.data(), line.size()) == (ssize_t) line.size();
    const auto why = std::string (std::strerror (errno));

    if (fd >= 0)
        ::close (fd);

    if (!written)
        fail ("cannot write \"" + value + "\" to " + path.string() + ": " + why);

    return written;
}

void UsbPedal::removeGadget()
{
    std::error_code error;

    if (!fs::exists (gadget, error))
        return;

    write ("UDC", "");
    // configfs takes the gadget apart in the order it was made, backwards.
    fs::remove (configuration / function.filename(), error);
    fs::remove (configuration / "strings/0x409", error);
    fs::remove (configuration, error);
    fs::remove (function, error);
    fs::remove (gadget / "strings/0x409", error);
    fs::remove (gadget, error);
}

std::optional<snd_seq_addr_t> UsbPedal::hostPort() const
{
    const auto gadgetCard = snd_card_get_index (cardId.c_str());
    // The host of controller dummy_udc.K is dummy_hcd.K: the pedal's card hangs below it. A
    // card on its way out may have left sysfs before its port leaves the sequencer: that one
    // counts as this pedal's until it has gone, so that an unplugging waits for the port.
    const auto host = "/dummy_hcd." + controller.substr (controller.rfind ('.') + 1) + "/";
    const auto isThisPedalsCard = [&] (int card)
    {
        const auto path = cardDevicePath (card);
        return card != gadgetCard && (path.empty() || path.find (host) != std::string::npos);
    };

    for (const auto& entry : cardClients (seq))
        if (isThisPedalsCard (entry.card))
            for (const auto& [port, name] : entry.ports)
                if (name == portName())
                    return snd_seq_addr_t { (unsigned char) entry.client, (unsigned char) port };

    return std::nullopt;
}

std::string UsbPedal::serialNumber() const
{
    return "PLX000" + std::to_string (unit + 1);
}

std::string UsbPedal::socket() const
{
    const auto address = hostPort();

    if (!address)
        return {};

    for (const auto& entry : cardClients (seq))
    {
        if (entry.client != address->client)
            continue;

        // The USB device's folder is named after its socket ("2-1"), its interface's
        // "2-1:1.0" after that.
        const auto interface = fs::path (cardDevicePath (entry.card)).filename().string();
        return interface.substr (0, interface.find (':'));
    }

    return {};
}

std::vector<std::string> UsbPedal::gadgetPortNames() const
{
    std::vector<std::string> names;
    const auto gadgetCard = snd_card_get_index (cardId.c_str());

    for (const auto& entry : cardClients (seq))
        if (gadgetCard >= 0 && entry.card == gadgetCard)
            for (const auto& port : entry.ports)
                names.push_back (port.second);

    return names;
}

std::string UsbPedal::hostCardMidiInfo() const
{
    const auto address = hostPort();

    if (!address)
        return {};

    for (const auto& entry : cardClients (seq))
    {
        if (entry.client != address->client)
            continue;

        std::ifstream file ("/proc/asound/card" + std::to_string (entry.card) + "/midi0");
        std::stringstream text;
        text << file.rdbuf();
        // The output's part only: "Output 0", its counts, and while open its owner and buffer.
        auto info = text.str();
        const auto output = info.find ("Output 0");

        if (output == std::string::npos)
            return {};

        info = info.substr (output);
        return info.substr (0, info.find ("Input"));
    }

    return {};
}

bool UsbPedal::hostOutputIsOpen() const
{
    return hostCardMidiInfo().find ("Owner PID") != std::string::npos;
}

long UsbPedal::hostBytesTaken() const
{
    const auto info = hostCardMidiInfo();
    const auto tx = info.find ("Tx bytes");

    if (tx == std::string::npos || info.find (':', tx) == std::string::npos)
        return -1;

    return std::strtol (info.c_str() + info.find (':', tx) + 1, nullptr, 10);
}

bool UsbPedal::plugIn()
{
    stopReading();

    // The host's card and port of the last plugging go in their own time.
    if (!waitUntil ([this] { return !hostPort() && snd_card_get_index (cardId.c_str()) < 0; }))
    {
        fail ("the host's port or the gadget's card from before are still there");
        return false;
    }

    unplugAt = 0;

    if (!write ("UDC", controller))
        return false;

    unplugged = false;

    // The gadget's card comes as the controller binds it; its device file follows.
    const bool opened = waitUntil (
        [this]
        {
            const auto device = "hw:" + cardId + ",0";
            return snd_card_get_index (cardId.c_str()) >= 0 &&
                   snd_rawmidi_open (&midi, nullptr, device.c_str(), SND_RAWMIDI_NONBLOCK) >= 0;
        });

    if (!opened)
    {
        midi = nullptr;
        fail ("the gadget's card " + cardId + " did not come, or its raw MIDI did not open");
        return false;
    }

    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca (&params);
    snd_rawmidi_params_current (midi, params);
    // The largest buffer the kernel gives, should the reader fall behind: a reader with the
    // default 4 KB lost bytes in the emulated guest.
    snd_rawmidi_params_set_buffer_size (midi, params, 1 << 20);
    snd_rawmidi_params_set_read_mode (midi, params, SND_RAWMIDI_READ_TSTAMP);
    snd_rawmidi_params_set_clock_type (midi, params, SND_RAWMIDI_CLOCK_MONOTONIC);

    if (snd_rawmidi_params (midi, params) < 0)
    {
        snd_rawmidi_close (midi);
        midi = nullptr;
        fail ("the gadget's raw MIDI takes no stamped reading");
        return false;
    }

    stopping = false;
    reading = true;
    reader = std::thread ([this] { run(); });

    // Enumeration on the host: the USB audio driver's card, then the bridge's port.
    if (!waitUntil ([this] { return hostPort().has_value(); }))
    {
        fail ("plugged in, but the host's port \"" + portName() + "\" did not come");
        return false;
    }

    return true;
}

bool UsbPedal::unplug()
{
    stopReading();

    if (!unplugged)
    {
        write ("UDC", "");
        unplugged = true;
    }

    if (!waitUntil ([this] { return !hostPort(); }))
    {
        fail ("unplugged, but the host's port \"" + portName() + "\" stayed");
        return false;
    }

    return true;
}

void UsbPedal::stopReading()
{
    stopping = true;

    if (reader.joinable())
        reader.join();
}

void UsbPedal::run()
{
    // Ahead of the app's threads, so that a cable pulled after a message is out before the
    // app's next one even in a busy guest. Without the right to, it runs at the normal priority.
    const sched_param priority { 10 };
    pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority);

    std::vector<pollfd> fds ((size_t) snd_rawmidi_poll_descriptors_count (midi));
    snd_rawmidi_poll_descriptors (midi, fds.data(), (unsigned int) fds.size());
    uint8_t buffer[4096];
    bool gone = false;

    while (!gone && !unplugged)
    {
        // Once asked to stop, a last reading takes what has come so far.
        const bool last = stopping;
        // A short wait, so that stopping is never kept waiting for bytes.
        poll (fds.data(), fds.size(), last ? 0 : 20);

        // Each read gives bytes that arrived together, with the time they did.
        for (;;)
        {
            timespec stamp {};
            const auto n = snd_rawmidi_tread (midi, &stamp, buffer, sizeof (buffer));

            if (n <= 0)
            {
                // The card went (the cable pulled): nothing more comes.
                gone = n == -ENODEV;
                break;
            }

            receive (buffer, (size_t) n, (int64_t) stamp.tv_sec * 1000000000 + stamp.tv_nsec);

            if (unplugged)
                break;
        }

        if (last)
            break;
    }

    snd_rawmidi_close (midi);
    midi = nullptr;
    reading = false;
}

void UsbPedal::messageReceived (size_t count)
{
    if (const auto after = unplugAt.load(); after > 0 && (int) count >= after && !unplugged)
    {
        write ("UDC", "");
        unplugged = true;
    }
}

PortSubscriber::PortSubscriber (const std::string& clientName, snd_seq_addr_t destination)
{
    if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
    {
        seq = nullptr;
        return;
    }

    snd_seq_set_client_name (seq, clientName.c_str());
    const auto port =
        snd_seq_create_simple_port (seq, clientName.c_str(), SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    connected = port >= 0 && snd_seq_connect_to (seq, port, destination.client, destination.port) >= 0;
}

PortSubscriber::~PortSubscriber()
{
    if (seq != nullptr)
        snd_seq_close (seq);
}
