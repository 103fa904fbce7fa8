#include "transport/UsbIdentityLinux.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
/** A small sysfs as the kernel lays it out: devices by where they hang, and
    class/sound/cardN/device a link to the card's device. */
class FakeSysfs
{
public:
    /** A USB device at `devicePath` (under devices/) with these attributes, and card N's
        device link to its MIDI interface ":1.1" below it. An attribute given as nullptr is
        left out. */
    void usbCard (int card, const juce::String& devicePath, const char* busnum, const char* devpath,
                  const char* idVendor, const char* idProduct, const char* serial)
    {
        const auto device = root().getChildFile ("devices/" + devicePath);
        const auto interface = device.getChildFile (device.getFileName() + ":1.1");
        ASSERT_TRUE (interface.createDirectory());
        write (device, "busnum", busnum);
        write (device, "devpath", devpath);
        write (device, "idVendor", idVendor);
        write (device, "idProduct", idProduct);
        write (device, "serial", serial);
        // The interface has ids of its own, which are not the device's.
        write (interface, "bInterfaceNumber", "01");
        write (interface, "bInterfaceClass", "01");
        link (card, "devices/" + devicePath + "/" + interface.getFileName());
    }

    /** Card N's device link to a folder under devices/ with these attribute files. */
    void otherCard (int card, const juce::String& devicePath, std::initializer_list<const char*> attributes)
    {
        const auto device = root().getChildFile ("devices/" + devicePath);
        ASSERT_TRUE (device.createDirectory());

        for (const auto* name : attributes)
            write (device, name, "1");

        link (card, "devices/" + devicePath);
    }

    /** Puts a link in place of one of the device's attributes. */
    void linkAttribute (const juce::String& devicePath, const char* name, const char* target)
    {
        const auto file = root().getChildFile ("devices/" + devicePath + "/" + name);
        ASSERT_TRUE (file.deleteFile());
        ASSERT_EQ (0, symlink (target, file.getFullPathName().toRawUTF8()));
    }

    juce::File root() const { return folder.folder; }

private:
    static void write (const juce::File& folder, const char* name, const char* value)
    {
        if (value != nullptr)
        {
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText (juce::String (value) + "\n", false, false, "\n"));
        }
    }

    // Relative, as the kernel makes them: the tree holds wherever it is.
    void link (int card, const juce::String& target)
    {
        const auto cardFolder = root().getChildFile ("class/sound/card" + juce::String (card));
        ASSERT_TRUE (cardFolder.createDirectory());
        ASSERT_EQ (0, symlink (("../../../" + target).toRawUTF8(),
                               cardFolder.getChildFile ("device").getFullPathName().toRawUTF8()));
    }

    TempFolder folder { "brellomat-sysfs" };
};
} // namespace

TEST (UsbIdentityLinux, ReadsTheUsbDeviceAboveACardsInterface)
{
    FakeSysfs sysfs;
    sysfs.usbCard (1, "pci0000:00/0000:00:14.0/usb1/1-4/1-4.2", "1", "4.2", "1209", "0001", "0002");
    sysfs.usbCard (2, "pci0000:00/0000:00:14.0/usb3/3-1", "3", "1", "abCD", "00ef", nullptr);
    sysfs.usbCard (3, "pci0000:00/0000:00:14.0/usb1/1-4/1-4.3", "1", "4.3", "1209", "0001", "Plinx 7 ");

    struct Case
    {
        const char* what;
        int card;
        UsbIdentity expected;
    };

    const Case cases[] = {
        { "behind a hub, with a serial number", 1, { "1-4.2", "0002", 0x1209, 0x0001 } },
        { "on a root hub's port, without a serial number: known by its socket", 2, { "3-1", "", 0xabcd, 0x00ef } },
        { "a serial number's spaces are its own; only the kernel's line feed goes",
          3,
          { "1-4.3", "Plinx 7 ", 0x1209, 1 } },
    };

    for (const auto& c : cases)
    {
        const auto usb = UsbIdentityLinux::identityOfCard (sysfs.root(), c.card);
        EXPECT_EQ (c.expected, usb) << c.what << ": socket \"" << usb.socket << "\", serial \"" << usb.serialNumber
                                    << "\", " << usb.idsText();
        EXPECT_TRUE (usb.isKnown()) << c.what;
    }

    // Twins of one model, apart by their serial numbers, and by their sockets.
    const auto first = UsbIdentityLinux::identityOfCard (sysfs.root(), 1);
    const auto second = UsbIdentityLinux::identityOfCard (sysfs.root(), 3);
    EXPECT_FALSE (first.isSameUnit (second));
    EXPECT_TRUE (first.isSameUnit (UsbIdentityLinux::identityOfCard (sysfs.root(), 1)));
}

// The kernel's attribute files tell a size that is not their length (sysfs a page, /proc
// none): a reader that goes by the size reads nothing. /proc/sys/kernel/pid_max is such a
// file, of digits, in every Linux.
TEST (UsbIdentityLinux, ReadsAttributesWhoseFileSizeIsNotTheirLength)
{
    const juce::File kernelFile ("/proc/sys/kernel/pid_max");
    ASSERT_EQ (kernelFile.getSize(), 0);
    std::ifstream file (kernelFile.getFullPathName().toStdString());
    std::string digits;
    std::getline (file, digits);
    ASSERT_FALSE (digits.empty());

    FakeSysfs sysfs;
    sysfs.usbCard (1, "usb1/1-4", "1", "4", "1209", "0001", "0002");
    sysfs.linkAttribute ("usb1/1-4", "busnum", "/proc/sys/kernel/pid_max");

    const auto usb = UsbIdentityLinux::identityOfCard (sysfs.root(), 1);
    EXPECT_EQ (usb.socket, juce::String (digits) + "-4");
    EXPECT_EQ (usb.serialNumber, "0002");
}

TEST (UsbIdentityLinux, ACardThatIsNotOnUsbOrNotThereHasNoIdentity)
{
    FakeSysfs sysfs;
    // A PCI card's device has ids too, but not a USB device's; nor have the folders above it.
    sysfs.otherCard (0, "pci0000:00/0000:00:1f.3", { "vendor", "device", "class" });
    sysfs.otherCard (4, "platform/snd_virmidi.0", { "driver_override", "modalias" });
    // Above the interface, a folder with a USB device's ids but no bus number or path.
    sysfs.usbCard (5, "pci0000:00/0000:00:14.0/usb1/1-6", nullptr, nullptr, "1209", "0001", "0005");
    sysfs.usbCard (6, "pci0000:00/0000:00:14.0/usb1/1-7", "1", "7", "12345", "0001", "0006");
    sysfs.usbCard (7, "pci0000:00/0000:00:14.0/usb1/1-8", "x", "8", "1209", "0001", "0007");

    struct Case
    {
        const char* what;
        int card;
    };

    const Case cases[] = {
        { "a PCI card", 0 },
        { "a platform device (the virtual MIDI card)", 4 },
        { "no bus number or path above the interface", 5 },
        { "a vendor id of five digits", 6 },
        { "a bus number that is not one", 7 },
        { "a card that is not there", 9 },
        { "no card at all (a software client's)", -1 },
    };

    for (const auto& c : cases)
    {
        const auto usb = UsbIdentityLinux::identityOfCard (sysfs.root(), c.card);
        EXPECT_FALSE (usb.isKnown()) << c.what << ": socket \"" << usb.socket << "\", serial \"" << usb.serialNumber
                                     << "\"";
        EXPECT_EQ (UsbIdentity(), usb) << c.what;
    }

    EXPECT_FALSE (UsbIdentityLinux::identityOfCard (sysfs.root().getChildFile ("missing"), 0).isKnown());
}

// The walk up stops at the root it was given: a USB device above that root is another tree's.
TEST (UsbIdentityLinux, TheWalkUpStopsAtTheRootItWasGiven)
{
    FakeSysfs sysfs;
    sysfs.usbCard (1, "usb1/1-2", "1", "2", "1209", "0001", "0002");
    const auto inner = sysfs.root().getChildFile ("devices/usb1/1-2/1-2:1.1/inner");
    ASSERT_TRUE (inner.getChildFile ("class/sound/card0").createDirectory());
    ASSERT_EQ (0, symlink ("../../..", inner.getChildFile ("class/sound/card0/device").getFullPathName().toRawUTF8()));

    EXPECT_FALSE (UsbIdentityLinux::identityOfCard (inner, 0).isKnown());
    EXPECT_TRUE (UsbIdentityLinux::identityOfCard (sysfs.root(), 1).isKnown());
}
