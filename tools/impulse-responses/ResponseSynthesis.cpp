/*
 * Turns a table of designs into stereo fixed-point impulse responses, reproducibly from an index.
 * synthesise seeds a generator per channel, adds the early reflections, runs filtered noise under
 * decaying envelopes, then scales both channels by one factor and rounds them. expectedTailPower
 * evaluates the same tail model in closed form, before scaling, so a change to the envelope or the
 * filter in one must be made in the other. The order of the random draws is part of the result:
 * one draw more or less shifts everything after it in that channel.
 */
#include "ResponseSynthesis.h"

#include <algorithm>
#include <cmath>

namespace irsynth
{
    namespace
    {
        constexpr double ln2 = 0.69314718055994530942;
        constexpr double sixtyDbInNepers = 6.90775527898213705205;   // ln 1000: amplitude at -60 dB
        // Mean square of symmetric(): the integral of v * v / 2 over -1 .. 1 is 1/3.
        // expectedTailPower relies on it, so it must follow any change of the noise's range.
        constexpr double noisePower = 1.0 / 3.0;                       // uniform in [-1, 1)
        constexpr double fadeSeconds = 0.003;

        /** splitmix64: a small, well-mixed generator whose sequence is fixed by its seed. */
        struct Generator
        {
            std::uint64_t state;

            std::uint64_t next()
            {
                std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
                z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
                z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
                return z ^ (z >> 31);
            }

            /** Uniform in [0, 1), 53 bits. */
            double unit() { return static_cast<double> (next() >> 11) * (1.0 / 9007199254740992.0); }
            double symmetric() { return 2.0 * unit() - 1.0; }
        };

        // Decay times are fractions of the response's own length: 8378 samples as a room at 0.8
        // last 0.190 s, so lowDecay is 0.152 s and highDecay 0.55 of that, 0.084 s.
        Design make (int count, Kind kind, double decayFraction)
        {
            const double seconds = count / sampleRate;
            Design d {};
            d.sampleCount = count;
            d.kind = kind;
            d.lowDecay = decayFraction * seconds;
            // A new Kind needs its own case here. Without one the zeroed fields stay, and buildUp
            // and highDecay are divisors in buildFactor and decayFactor.
            switch (kind)
            {
                case Kind::room:    d.highDecay = 0.55 * d.lowDecay; d.preDelay = 0.002; d.reflectionSpan = 0.02;
                                    d.reflections = 8; d.buildUp = 0.003; d.split = 0.90; d.highLevel = 0.8; break;
                case Kind::plate:   d.highDecay = 0.80 * d.lowDecay; d.preDelay = 0.0005; d.reflectionSpan = 0.0;
                                    d.reflections = 0; d.buildUp = 0.001; d.split = 0.75; d.highLevel = 1.0; break;
                case Kind::chamber: d.highDecay = 0.65 * d.lowDecay; d.preDelay = 0.005; d.reflectionSpan = 0.035;
                                    d.reflections = 10; d.buildUp = 0.008; d.split = 0.88; d.highLevel = 0.7; break;
                case Kind::hall:    d.highDecay = 0.50 * d.lowDecay; d.preDelay = 0.018; d.reflectionSpan = 0.07;
                                    d.reflections = 14; d.buildUp = 0.02; d.split = 0.93; d.highLevel = 0.6; break;
            }
            // Short responses keep their early part inside their first quarter.
            const double early = d.preDelay + d.reflectionSpan;
            if (early > 0.25 * seconds)
            {
                // The chamber of 6987 samples lasts 0.1584 s, a quarter being 0.0396 s; its early
                // part of 0.040 s is shrunk by f = 0.99. buildUp shrinks too, so the onset keeps
                // its proportion to the reflections.
                const double f = 0.25 * seconds / early;
                d.preDelay *= f;
                d.reflectionSpan *= f;
                d.buildUp *= f;
            }
            return d;
        }

        const Design* designs()
        {
            using K = Kind;
            // Built once, on the first call. The position in the table is the response's index,
            // which also enters the seed, so moving an entry changes its samples as well as its
            // place.
            static const Design table[responseCount] = {
                make (8378, K::room, 0.8),    make (5956, K::room, 0.8),    make (8891, K::room, 0.75),
                make (8091, K::room, 0.8),    make (6834, K::room, 0.85),   make (9102, K::plate, 0.8),
                make (9529, K::plate, 0.75),  make (9755, K::plate, 0.8),   make (7114, K::plate, 0.85),
                make (7225, K::chamber, 0.8), make (7463, K::chamber, 0.8), make (8360, K::chamber, 0.75),
                make (6987, K::chamber, 0.8), make (4677, K::room, 0.85),   make (4377, K::room, 0.85),
                make (176401, K::hall, 0.8),  make (99831, K::plate, 0.8),  make (176401, K::chamber, 0.8),
                make (14314, K::chamber, 0.8), make (264600, K::hall, 0.8), make (321087, K::hall, 0.85),
                make (174597, K::plate, 0.8), make (97020, K::chamber, 0.8), make (176400, K::hall, 0.75),
                make (123480, K::hall, 0.8),
            };
            return table;
        }

        // Truncates: a hall's 0.018 s is 793.8 samples and gives 793. The tail and the reflections
        // both count from this sample.
        int preDelaySamples (const Design& d) { return static_cast<int> (d.preDelay * sampleRate); }

        /** Per-sample factor of an amplitude that falls 60 dB in `seconds`. */
        double decayFactor (double seconds) { return exactExp (-sixtyDbInNepers / (seconds * sampleRate)); }

        /** The tail envelope terms at sample n: onset times end fade. */
        double onsetAndFade (const Design& d, int n, double buildFactorPower)
        {
            // buildFactorPower must be buildFactor to the power n - start. At n == start it is 1,
            // so the onset is 0 and the tail begins from silence.
            const int start = preDelaySamples (d);
            const double onset = 1.0 - buildFactorPower;   // 1 - e^(-(n - start) / buildUp)
            const int fadeLength = static_cast<int> (fadeSeconds * sampleRate);
            const int fromEnd = d.sampleCount - 1 - n;
            // The fade covers 132 samples (0.003 s truncated). The last sample has fromEnd 0 and
            // is exactly 0, so the tail ends without a step.
            const double fade = fromEnd < fadeLength ? static_cast<double> (fromEnd) / fadeLength : 1.0;
            return n < start ? 0.0 : onset * fade;
        }

        // Per-sample factor of the onset's exponential: with a buildUp of 0.001 s the tail reaches
        // 63 % of its level after about 44 samples.
        double buildFactor (const Design& d) { return exactExp (-1.0 / (d.buildUp * sampleRate)); }

        // Exponentiation by squaring. For n = 5 (binary 101) it multiplies in base, skips base^2
        // and multiplies in base^4. An n of 0 or below gives 1.
        double power (double base, int n)
        {
            double result = 1.0;
            while (n > 0)
            {
                if (n & 1) result *= base;
                base *= base;
                n >>= 1;
            }
            return result;
        }
    }

    // For x = -1, kd is floor (-0.943) = -1 and r = -0.3069; the series gives 0.7358, and ldexp
    // halves it to 0.3679.
    double exactExp (double x)
    {
        // e^x = 2^k e^r, |r| <= ln2 / 2, e^r by its series.
        const double kd = std::floor (x / ln2 + 0.5);
        const double r = x - kd * ln2;
        double term = 1.0, sum = 1.0;
        // With |r| at most 0.347, the 24th term is below 1e-34, far under a double's precision
        // near 1.
        for (int i = 1; i < 25; ++i)
        {
            term *= r / i;
            sum += term;
        }
        return std::ldexp (sum, static_cast<int> (kd));
    }

    // index must be 0 .. responseCount - 1; it is not checked. The reference stays valid because
    // the table is static.
    const Design& designOf (int index) { return designs()[index]; }

    int reflectionsEnd (int index)
    {
        const Design& d = designOf (index);
        // Three time constants bring the onset to 95 %, and the 8 extra samples cover the two
        // trailing taps of a smeared reflection. For a full-size hall: 0.148 s is 6526 samples,
        // plus 8 gives 6534.
        return static_cast<int> ((d.preDelay + d.reflectionSpan + 3.0 * d.buildUp) * sampleRate) + 8;
    }

    double expectedTailPower (int index, int n)
    {
        // The low and high parts come from the same noise, so their product has a non-zero mean
        // and the cross term is needed. The three filter powers are the settled values: for a
        // split of 0.75 they are 0.143, 0.643 and 0.107, and with equal gains 0.143 + 0.643 + 2 *
        // 0.107 = 1, the unfiltered noise.
        const Design& d = designOf (index);
        const int start = preDelaySamples (d);
        if (n < start || n >= d.sampleCount)
            return 0.0;
        const int t = n - start;
        const double build = power (buildFactor (d), t);
        const double e = onsetAndFade (d, n, build);
        const double gl = power (decayFactor (d.lowDecay), t) * e;
        const double gh = d.highLevel * power (decayFactor (d.highDecay), t) * e;
        const double a = d.split;
        // low = one-pole low-pass of the noise, high = noise minus low
        const double lowPower = (1.0 - a) / (1.0 + a);
        const double highPower = 2.0 * a * a / (1.0 + a);
        const double crossPower = a * (1.0 - a) / (1.0 + a);
        return noisePower * (gl * gl * lowPower + gh * gh * highPower + 2.0 * gl * gh * crossPower);
    }

    Response synthesise (int index)
    {
        const Design& d = designOf (index);
        const int count = d.sampleCount;
        const int start = preDelaySamples (d);
        std::vector<double> channels[2];

        for (int c = 0; c < 2; ++c)
        {
            // The channel number enters the seed, so left and right get different sequences and
            // the tails are decorrelated.
            Generator rng { 0x5eed0000ull + static_cast<std::uint64_t> (index) * 2654435761ull + static_cast<std::uint64_t> (c) * 40503ull };
            std::vector<double>& x = channels[c];
            x.assign (static_cast<std::size_t> (count), 0.0);

            // Early reflections: short smeared taps of falling level and random sign.
            const int span = static_cast<int> (d.reflectionSpan * sampleRate);
            for (int i = 0; i < d.reflections; ++i)
            {
                // The taps fall at random within the span, not in order of time; with a span of 0
                // they would land on start itself.
                const int at = start + static_cast<int> (rng.unit() * span);
                // The random part is 0.35 .. 0.80, and the position factor falls from 1 at the
                // start to a little above 0.4 at the end of the span.
                const double level = (0.35 + 0.45 * rng.unit()) * (1.0 - 0.6 * static_cast<double> (at - start) / (span + 1));
                const double sign = rng.unit() < 0.5 ? -1.0 : 1.0;
                // With the factor 2.0 below, the three taps are 0.5, 1 and 0.5 times the level, so
                // the middle one carries the level itself.
                const double smear[3] = { 0.25, 0.5, 0.25 };
                for (int j = 0; j < 3; ++j)
                    if (at + j < count)
                        x[static_cast<std::size_t> (at + j)] += 2.0 * sign * level * smear[j];
            }

            // The diffuse tail.
            const double low = decayFactor (d.lowDecay), high = decayFactor (d.highDecay), build = buildFactor (d);
            // Running products stand in for the powers that expectedTailPower computes. They
            // advance at the end of the loop body, so at n == start the exponents are 0, as they
            // are there.
            double gl = 1.0, gh = d.highLevel, onset = 1.0, lowPart = 0.0;
            for (int n = start; n < count; ++n)
            {
                const double v = rng.symmetric();
                lowPart = (1.0 - d.split) * v + d.split * lowPart;
                const double e = onsetAndFade (d, n, onset);
                x[static_cast<std::size_t> (n)] += e * (gl * lowPart + gh * (v - lowPart));
                gl *= low;
                gh *= high;
                onset *= build;
            }
        }

        // Peak at 0.5, then fixed point; the right channel takes the left one's parity.
        double peak = 0.0;
        // One peak for both channels, so that scaling keeps their balance.
        for (const auto& x : channels)
            for (double v : x)
                peak = std::max (peak, std::abs (v));
        Response response;
        // An all-zero response would divide by zero, so it keeps a scale of 1.
        response.scale = peak > 0.0 ? 0.5 / peak : 1.0;
        response.left.resize (static_cast<std::size_t> (count));
        response.right.resize (static_cast<std::size_t> (count));
        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            // The peak becomes 0.5 * 2^21 = 1048576, well within 24-bit range. Adding 0.5 and
            // taking the floor rounds halves upwards.
            const auto l = static_cast<std::int32_t> (std::floor (channels[0][i] * response.scale * 2097152.0 + 0.5));
            auto r = static_cast<std::int32_t> (std::floor (channels[1][i] * response.scale * 2097152.0 + 0.5));
            // Unequal low bits mean unequal parity, which the encoder cannot store. r moves one
            // step towards zero, so it cannot pass the peak: with l = 5, r = 8 becomes 7 and r =
            // -8 becomes -7, while r = 0 becomes 1.
            if (((l ^ r) & 1) != 0)
                r += r > 0 ? -1 : 1;
            response.left[i] = l;
            response.right[i] = r;
        }
        return response;
    }
}
