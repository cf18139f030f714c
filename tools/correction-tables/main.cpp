// Generates the design-correction tables: every cell of the seven designers by fitting (see
// CorrectionFit.h for the objective), written as little-endian float64 in the shipped layout.
//
//   zor_correction_tables [--threads N] [--output FILE] [--compare FILE]
//
// --compare checks an existing file byte for byte instead of writing one.

#include "CorrectionFit.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
    std::vector<unsigned char> toLittleEndian (const std::vector<double>& values)
    {
        std::vector<unsigned char> bytes (values.size() * 8);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            std::uint64_t bits;
            std::memcpy (&bits, &values[i], 8);
            for (int b = 0; b < 8; ++b)
                bytes[i * 8 + (std::size_t) b] = (unsigned char) (bits >> (8 * b));
        }
        return bytes;
    }
}

int main (int argc, char** argv)
{
    int threads = (int) std::min (8u, std::max (1u, std::thread::hardware_concurrency()));
    std::string output = "design-correction.bin", compare;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc)
            threads = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--output" && i + 1 < argc)
            output = argv[++i];
        else if (arg == "--compare" && i + 1 < argc)
            compare = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: %s [--threads N] [--output FILE] [--compare FILE]\n", argv[0]);
            return 2;
        }
    }

    using namespace zor::correctionfit;
    const auto started = std::chrono::steady_clock::now();
    std::vector<double> all;
    for (int d = 0; d < kDesignerCount; ++d)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const auto v = generateDesigner ((Designer) d, threads);
        all.insert (all.end(), v.begin(), v.end());
        std::printf ("designer %d: %zu values, %.1f s\n", d, v.size(),
                     std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        std::fflush (stdout);
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::printf ("%zu values on %d threads in %.1f s\n", all.size(), threads, seconds);

    const auto bytes = toLittleEndian (all);
    if (! compare.empty())
    {
        std::ifstream in (compare, std::ios::binary);
        const std::vector<unsigned char> existing ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (existing != bytes)
        {
            std::fprintf (stderr, "%s differs from the generated tables\n", compare.c_str());
            return 1;
        }
        std::printf ("%s matches\n", compare.c_str());
        return 0;
    }

    std::ofstream out (output, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    if (! out)
    {
        std::fprintf (stderr, "cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf ("wrote %s\n", output.c_str());
    return 0;
}
