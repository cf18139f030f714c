// zor_tape_noise <output file>
//
// Writes the tape-hiss loop of the drum echo (TapeNoiseSynthesis.h) as signed 16-bit
// little-endian samples. The file is written to a temporary name and renamed, so it is whole
// or absent. The same sources give the same bytes.

#include "TapeNoiseSynthesis.h"

#include <cstdio>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }

    const auto table = tapenoise::synthesise();
    std::vector<unsigned char> bytes;
    bytes.reserve (table.size() * 2);
    for (std::int16_t s : table)
    {
        const auto u = (unsigned) (std::uint16_t) s;
        bytes.push_back ((unsigned char) (u & 0xffu));
        bytes.push_back ((unsigned char) (u >> 8));
    }

    const std::string path = argv[1], temporary = path + ".part";
    std::FILE* f = std::fopen (temporary.c_str(), "wb");
    if (f == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", temporary.c_str());
        return 1;
    }
    const bool written = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose (f) == 0;
    if (! written || ! closed || std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::remove (temporary.c_str());
        std::fprintf (stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
