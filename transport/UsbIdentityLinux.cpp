#include "UsbIdentityLinux.h"

#include "SequencerLook.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace
{
/** A sysfs attribute's text without the line feed the kernel ends it with; none when the
    file cannot be read. Read to its end: sysfs gives every attribute the size of a page,
    whatever it holds, so a reader that trusts the size (juce::File's) takes none. */
std::optional<juce::String> attribute (const std::filesystem::path& folder, const char* name)
{
    std::ifstream file (folder / name, std::ios::binary);

    if (!file)
        return std::nullopt;

    std::ostringstream bytes;
    bytes << file.rdbuf();

    if (file.bad())
        return std::nullopt;

    const auto read = bytes.str();
    auto text = juce::String::fromUTF8 (read.data(), (int) read.size());
    return text.endsWithChar ('\n') ? text.dropLastCharacters (1) : text;
}

/** idVendor and idProduct are four hex digits; anything else is not an id. */
std::optional<int> hexId (const std::optional<juce::String>& text)
{
    if (!text.has_value() || text->isEmpty() || text->length() > 4 || !text->containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;

    return text->getHexValue32();
}

/** Whether `path` is `root` or lies under it, both canonical. */
bool isWithin (const std::filesystem::path& path, const std::filesystem::path& root)
{
    const auto relative = path.lexically_relative (root);
    return !relative.empty() && *relative.begin() != "..";
}
} // namespace

namespace UsbIdentityLinux
{
UsbIdentity identityOfCard (const juce::File& sysfsRoot, int card)
{
    if (card < 0)
        return {};

    std::error_code error;
    const auto root = std::filesystem::canonical (sysfsRoot.getFullPathName().toStdString(), error);

    if (error)
        return {};

    // The card's device link, resolved: sysfs keeps devices by where they hang, so the
    // folders above a USB interface are its device, then the hubs up to the controller.
    auto folder =
        std::filesystem::canonical (root / "class" / "sound" / ("card" + std::to_string (card)) / "device", error);

    if (error)
        return {};

    for (; isWithin (folder, root) && folder != root; folder = folder.parent_path())
    {
        const auto busnum = attribute (folder, "busnum");
        const auto devpath = attribute (folder, "devpath");
        const auto vendor = hexId (attribute (folder, "idVendor"));
        const auto product = hexId (attribute (folder, "idProduct"));

        if (!busnum.has_value() || !devpath.has_value() || !vendor.has_value() || !product.has_value())
            continue;

        if (!busnum->containsOnly ("0123456789") || busnum->isEmpty() || devpath->isEmpty())
            return {};

        UsbIdentity usb;
        usb.socket = *busnum + "-" + *devpath;
        usb.serialNumber = attribute (folder, "serial").value_or (juce::String());
        usb.vendorId = *vendor;
        usb.productId = *product;
        return usb;
    }

    return {};
}

UsbIdentity identityOfSequencerPort (const juce::String& sequencerIdentifier)
{
    const auto address = sequencerAddressOf (sequencerIdentifier);

    if (!address.has_value())
        return {};

    auto card = -1;

    // Through the process's one handle for looks: a client made for each port at each
    // listing would be announced to every listener each time.
    lookUpInTheSequencer (
        [&] (snd_seq_t* seq)
        {
            if (seq == nullptr)
                return;

            snd_seq_client_info_t* clientInfo = nullptr;
            snd_seq_client_info_alloca (&clientInfo);

            // Only a kernel client speaks for a card; a software client's card number is -1.
            if (snd_seq_get_any_client_info (seq, address->client, clientInfo) >= 0 &&
                snd_seq_client_info_get_type (clientInfo) == SND_SEQ_KERNEL_CLIENT)
                card = snd_seq_client_info_get_card (clientInfo);
        });

    return identityOfCard (juce::File ("/sys"), card);
}
} // namespace UsbIdentityLinux
