// Feeds a fuzz target's entry each seed once, built with the normal compiler and without
// libFuzzer, so that every test run replays the seeds. The arguments are seed files, or
// folders whose files are all seeds. A target tells of a finding by aborting, as under
// libFuzzer; no seed at all is an error too, so that a moved folder cannot pass unseen.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const unsigned char* data, size_t size);

namespace
{
namespace fs = std::filesystem;

/** The seed files the arguments name, folders read one level deep and in name order. */
bool collectSeeds (int argc, char** argv, std::vector<fs::path>& seeds)
{
    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);
        std::error_code error;

        if (fs::is_directory (path, error))
        {
            std::vector<fs::path> inFolder;

            for (const auto& entry : fs::directory_iterator (path, error))
                if (entry.is_regular_file())
                    inFolder.push_back (entry.path());

            std::sort (inFolder.begin(), inFolder.end());
            seeds.insert (seeds.end(), inFolder.begin(), inFolder.end());
        }
        else if (fs::is_regular_file (path, error))
        {
            seeds.push_back (path);
        }
        else
        {
            std::fprintf (stderr, "replay: %s is neither a seed file nor a folder of them\n", argv[i]);
            return false;
        }
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<fs::path> seeds;

    if (!collectSeeds (argc, argv, seeds))
        return 1;

    if (seeds.empty())
    {
        std::fprintf (stderr, "replay: no seeds given\n");
        return 1;
    }

    for (const auto& seed : seeds)
    {
        std::ifstream file (seed, std::ios::binary);
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)),
                                                std::istreambuf_iterator<char>());

        if (!file.eof() && file.fail())
        {
            std::fprintf (stderr, "replay: %s cannot be read\n", seed.string().c_str());
            return 1;
        }

        std::printf ("replay: %s (%zu bytes)\n", seed.string().c_str(), bytes.size());
        std::fflush (stdout); // the name stays on record if the target aborts
        LLVMFuzzerTestOneInput (bytes.empty() ? nullptr : bytes.data(), bytes.size());
    }

    std::printf ("replay: %zu seeds, no finding\n", seeds.size());
    return 0;
}
