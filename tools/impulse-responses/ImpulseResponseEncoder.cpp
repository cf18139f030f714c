#include "ImpulseResponseEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace irenc
{
    namespace
    {
        constexpr std::int64_t sampleMin = -(1 << 23), sampleMax = (1 << 23) - 1;

        /** Bits least-significant first into consecutive words. */
        struct BitWriter
        {
            std::vector<std::uint32_t>& out;
            std::uint64_t pending = 0;
            int count = 0;

            void put (std::uint32_t value, int n)
            {
                if (n == 0)
                    return;
                const std::uint64_t masked = n == 32 ? value : (value & ((1u << n) - 1u));
                pending |= masked << count;
                count += n;
                while (count >= 32)
                {
                    out.push_back (static_cast<std::uint32_t> (pending));
                    pending >>= 32;
                    count -= 32;
                }
            }

            void flush()
            {
                if (count > 0)
                    out.push_back (static_cast<std::uint32_t> (pending));
                pending = 0;
                count = 0;
            }
        };

        int prefixLength (std::int64_t h) noexcept
        {
            if (h >= 0)
                return h == 7 ? 8 : static_cast<int> (h) + 2;
            return h == -8 ? 8 : static_cast<int> (-h) + 1;
        }

        void putPrefix (BitWriter& w, std::int64_t h)
        {
            if (h >= 0)
            {
                if (h == 7) w.put (0xffu, 8);
                else        w.put ((1u << (h + 1)) - 1u, static_cast<int> (h) + 2);   // ones, then a zero
            }
            else
            {
                if (h == -8) w.put (0u, 8);
                else         w.put (1u << (-h), static_cast<int> (-h) + 1);           // zeros, then a one
            }
        }

        /** Residuals of a block for a predictor; false when they leave the format's range or
            the decoder's 32-bit prediction would overflow. */
        bool residualsFor (const std::int32_t* s, int k3, int k2, std::int64_t* r)
        {
            const std::int64_t c3 = k3 - 64, c2 = k2 - 63, c1 = 111 - k2 - k3;
            r[0] = r[1] = r[2] = 0;
            const std::int64_t limit = std::int64_t (8) << maxResidualWidth;
            for (int n = 3; n < blockSamples; ++n)
            {
                const std::int64_t acc = c3 * s[n - 1] + c2 * s[n - 2] + c1 * s[n - 3];
                if (acc < std::numeric_limits<std::int32_t>::min() || acc > std::numeric_limits<std::int32_t>::max())
                    return false;
                r[n] = s[n] + (acc >> 4);
                if (r[n] < -limit || r[n] >= limit)
                    return false;
            }
            return true;
        }

        /** The cheapest width of one run of 32 residuals and its size in bits (width field included). */
        int bestWidth (const std::int64_t* r, int& bits)
        {
            int smallest = 0;
            for (int i = 0; i < 32; ++i)
                while ((r[i] >> smallest) < -8 || (r[i] >> smallest) > 7)
                    ++smallest;
            int best = smallest;
            bits = std::numeric_limits<int>::max();
            for (int k = smallest; k <= std::min (smallest + 4, maxResidualWidth); ++k)
            {
                int total = 5 + 32 * k;
                for (int i = 0; i < 32; ++i)
                    total += prefixLength (r[i] >> k);
                if (total < bits)
                {
                    bits = total;
                    best = k;
                }
            }
            return best;
        }

        /** Size of the block in bits for a predictor, or -1 when it cannot be used. */
        long blockBits (const std::int32_t* s, int k3, int k2)
        {
            std::int64_t r[blockSamples];
            if (! residualsFor (s, k3, k2, r))
                return -1;
            long total = 94;
            for (int run = 0; run < blockSamples / 32; ++run)
            {
                int bits = 0;
                bestWidth (r + run * 32, bits);
                total += bits;
            }
            return total;
        }
    }

    bool encodeBlockWith (std::vector<std::uint32_t>& out, const std::int32_t* s, int k3, int k2)
    {
        if (k3 < 0 || k3 > 63 || k2 < 0 || k2 > 127)
            return false;
        for (int i = 0; i < blockSamples; ++i)
            if (s[i] < sampleMin || s[i] > sampleMax)
                return false;
        std::int64_t r[blockSamples];
        if (! residualsFor (s, k3, k2, r))
            return false;
        const long totalBits = blockBits (s, k3, k2);
        const long words = (totalBits + 31) / 32;
        if (words > maxBlockWords)
            return false;

        BitWriter w { out };
        w.put (static_cast<std::uint32_t> (words - 1), 9);
        w.put (static_cast<std::uint32_t> (k3), 6);
        w.put (static_cast<std::uint32_t> (k2), 7);
        for (int i = 0; i < 3; ++i)
            w.put (static_cast<std::uint32_t> (s[i]) & 0xffffffu, 24);
        for (int run = 0; run < blockSamples / 32; ++run)
        {
            int runBits = 0;
            const int k = bestWidth (r + run * 32, runBits);
            w.put (static_cast<std::uint32_t> (k), 5);
            for (int i = 0; i < 32; ++i)
            {
                const std::int64_t v = r[run * 32 + i];
                putPrefix (w, v >> k);
                w.put (static_cast<std::uint32_t> (v & ((std::int64_t (1) << k) - 1)), k);
            }
        }
        w.flush();
        return true;
    }

    bool encodeBlock (std::vector<std::uint32_t>& out, const std::int32_t* s)
    {
        // Least squares for s[n] ~ s[n-3] + w1 (s[n-1] - s[n-3]) + w2 (s[n-2] - s[n-3]), rounded
        // to the format's sixteenths, then the neighbours and a few fixed predictors.
        double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
        for (int n = 3; n < blockSamples; ++n)
        {
            const double u = static_cast<double> (s[n - 1]) - s[n - 3];
            const double v = static_cast<double> (s[n - 2]) - s[n - 3];
            const double t = static_cast<double> (s[n]) - s[n - 3];
            a11 += u * u; a12 += u * v; a22 += v * v; b1 += u * t; b2 += v * t;
        }
        const double det = a11 * a22 - a12 * a12;
        double w1 = 1.0, w2 = 0.0;
        if (std::abs (det) > 1e-9 * (a11 * a22 + 1.0))
        {
            w1 = (b1 * a22 - b2 * a12) / det;
            w2 = (a11 * b2 - a12 * b1) / det;
        }
        const int c3 = static_cast<int> (std::lround (std::clamp (-16.0 * w1, -64.0, -1.0)));
        const int c2 = static_cast<int> (std::lround (std::clamp (-16.0 * w2, -63.0, 64.0)));

        std::vector<std::pair<int, int>> candidates;   // (k3, k2)
        for (int d3 = -1; d3 <= 1; ++d3)
            for (int d2 = -1; d2 <= 1; ++d2)
                candidates.emplace_back (std::clamp (c3 + d3 + 64, 0, 63), std::clamp (c2 + d2 + 63, 0, 127));
        candidates.emplace_back (48, 63);   // s[n-1]
        candidates.emplace_back (32, 79);   // 2 s[n-1] - s[n-2]
        candidates.emplace_back (16, 111);  // 3 s[n-1] - 3 s[n-2] + s[n-3]

        long bestBits = -1;
        std::pair<int, int> best { 48, 63 };
        for (const auto& c : candidates)
        {
            const long bits = blockBits (s, c.first, c.second);
            if (bits >= 0 && (bestBits < 0 || bits < bestBits))
            {
                bestBits = bits;
                best = c;
            }
        }
        return bestBits >= 0 && encodeBlockWith (out, s, best.first, best.second);
    }

    bool encodeResponse (std::vector<std::uint32_t>& out, const std::int32_t* left, const std::int32_t* right,
                         int sampleCount, float tag, std::string& error)
    {
        const std::size_t start = out.size();
        const bool stereo = right != nullptr;
        out.push_back (stereo ? 2u : 1u);
        out.push_back (static_cast<std::uint32_t> (sampleCount));
        std::uint32_t tagBits;
        std::memcpy (&tagBits, &tag, sizeof tagBits);
        out.push_back (tagBits);

        std::int32_t a[blockSamples], b[blockSamples];
        for (int first = 0; first < sampleCount; first += blockSamples)
        {
            const int n = std::min (blockSamples, sampleCount - first);
            for (int i = 0; i < blockSamples; ++i)
            {
                const std::int64_t l = i < n ? left[first + i] : 0;
                const std::int64_t r = i < n && stereo ? right[first + i] : 0;
                if (stereo && ((l - r) & 1) != 0)
                {
                    error = "left and right differ in parity at sample " + std::to_string (first + i);
                    out.resize (start);
                    return false;
                }
                const std::int64_t sum = stereo ? l + r : l;
                const std::int64_t halfDifference = stereo ? (l - r) / 2 : 0;
                if (sum < sampleMin || sum > sampleMax || halfDifference < sampleMin || halfDifference > sampleMax)
                {
                    error = "sample " + std::to_string (first + i) + " is out of the 24-bit range";
                    out.resize (start);
                    return false;
                }
                a[i] = static_cast<std::int32_t> (sum);
                b[i] = static_cast<std::int32_t> (halfDifference);
            }
            if (! encodeBlock (out, a) || (stereo && ! encodeBlock (out, b)))
            {
                error = "the block at sample " + std::to_string (first) + " does not fit 512 words";
                out.resize (start);
                return false;
            }
        }
        return true;
    }
}
