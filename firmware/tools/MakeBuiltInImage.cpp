// Writes the built-in firmware image: an opening message, 295 data messages of 160 bytes
// and a closing message, all framed as the pedal's update mode expects them. The device
// data is a fixed pseudo-random sequence below 0x80, so that a reader that slips by one
// byte shows at once. Usage: make_builtin_image <output.syx>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr std::uint8_t manufacturerId[] = { 0x00, 0x7e, 0x42 };
constexpr int dataMessages = 295;
constexpr int dataMessageLength = 160;

void appendHeader (std::vector<std::uint8_t>& image, std::uint8_t kind, std::uint8_t flag)
{
    image.push_back (0xf0);
    image.insert (image.end(), std::begin (manufacturerId), std::end (manufacturerId));
    image.insert (image.end(), { 0x00, 0x75, kind, flag });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output.syx>\n", argv[0]);
        return 2;
    }

    std::vector<std::uint8_t> image;
    std::uint32_t seed = 0x504c4e58; // "PLNX"

    appendHeader (image, 0x51, 0x01);
    image.push_back (0xf7);

    for (int message = 0; message < dataMessages; ++message)
    {
        appendHeader (image, 0x52, 0x00);

        for (int i = 8; i < dataMessageLength - 1; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            image.push_back ((std::uint8_t) ((seed >> 24) & 0x7f));
        }

        image.push_back (0xf7);
    }

    appendHeader (image, 0x52, 0x01);
    image.push_back (0xf7);

    auto* file = std::fopen (argv[1], "wb");

    if (file == nullptr || std::fwrite (image.data(), 1, image.size(), file) != image.size() || std::fclose (file) != 0)
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    return 0;
}
