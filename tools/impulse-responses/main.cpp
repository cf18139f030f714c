// zor_impulse_responses <store file> <directory file>
//
// Synthesises the 25 stored impulse responses, encodes them back to back into the store (32-bit
// little-endian words, followed by two zero words because the decoder looks one word past a
// response's end) and writes the directory (per response: offset and length in words, two
// 32-bit integers). Each file is written to a temporary name and renamed, so it is whole or
// absent. The same sources give the same bytes.

#include "ImpulseResponseEncoder.h"
#include "ResponseSynthesis.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    bool writeWhole (const std::string& path, const std::vector<std::uint32_t>& words)
    {
        const std::string temporary = path + ".part";
        std::FILE* f = std::fopen (temporary.c_str(), "wb");
        if (f == nullptr)
            return false;
        std::vector<unsigned char> bytes;
        bytes.reserve (words.size() * 4);
        for (std::uint32_t w : words)
            for (int i = 0; i < 4; ++i)
                bytes.push_back (static_cast<unsigned char> (w >> (8 * i)));
        const bool written = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
        const bool closed = std::fclose (f) == 0;
        if (! written || ! closed || std::rename (temporary.c_str(), path.c_str()) != 0)
        {
            std::remove (temporary.c_str());
            return false;
        }
        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <store file> <directory file>\n", argv[0]);
        return 2;
    }

    std::vector<std::uint32_t> store, directory;
    for (int index = 0; index < irsynth::responseCount; ++index)
    {
        const auto response = irsynth::synthesise (index);
        const auto& design = irsynth::designOf (index);
        // Word 2: the low part's decay in tenths of a second, kept within 3 .. 18.
        const float tag = static_cast<float> (std::clamp (design.lowDecay * 10.0, 3.0, 18.0));
        const std::size_t offset = store.size();
        std::string error;
        if (! irenc::encodeResponse (store, response.left.data(), response.right.data(), design.sampleCount, tag, error))
        {
            std::fprintf (stderr, "response %d: %s\n", index, error.c_str());
            return 1;
        }
        directory.push_back (static_cast<std::uint32_t> (offset));
        directory.push_back (static_cast<std::uint32_t> (store.size() - offset));
    }
    store.push_back (0);
    store.push_back (0);

    if (! writeWhole (argv[1], store) || ! writeWhole (argv[2], directory))
    {
        std::fprintf (stderr, "cannot write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    std::printf ("%zu words of responses written\n", store.size());
    return 0;
}
