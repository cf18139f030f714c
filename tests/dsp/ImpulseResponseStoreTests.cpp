#include "dsp/ImpulseResponseCodec.h"
#include "dsp/ImpulseResponseStore.h"

#include "ResponseSynthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    const int storedCounts[impulseResponseCount] = { 8378, 5956, 8891, 8091, 6834, 9102, 9529, 9755, 7114, 7225, 7463,
                                                     8360, 6987, 4677, 4377, 176401, 99831, 176401, 14314, 264600,
                                                     321087, 174597, 97020, 176400, 123480 };

    /** Energy left from sample n on (Schroeder's backward integral), of both channels. */
    std::vector<double> energyFrom (const std::vector<float>& l, const std::vector<float>& r)
    {
        std::vector<double> e (l.size() + 1, 0.0);
        for (std::size_t i = l.size(); i-- > 0;)
            e[i] = e[i + 1] + static_cast<double> (l[i]) * l[i] + static_cast<double> (r[i]) * r[i];
        return e;
    }
}

TEST (ImpulseResponseStore, DirectoryCoversTheStoreAndItEndsInTwoZeroWords)
{
    const auto* dir = impulseResponseDirectory();
    const int* store = impulseResponseStore();
    const auto words = impulseResponseStoreWords();
    EXPECT_EQ (dir[0].offset, 0);
    for (int i = 0; i < impulseResponseCount; ++i)
    {
        const int* encoded = storedImpulseResponse (i);
        EXPECT_EQ (encoded, store + dir[i].offset);
        EXPECT_EQ (impulseResponseChannels (encoded), 2) << i;
        EXPECT_EQ (impulseResponseSampleCount (encoded), storedCounts[i]) << i;
        const int next = i + 1 < impulseResponseCount ? dir[i + 1].offset : static_cast<int> (words) - 2;
        EXPECT_EQ (dir[i].offset + dir[i].length, next) << i;
    }
    ASSERT_GE (words, 2u);
    EXPECT_EQ (store[words - 2], 0);
    EXPECT_EQ (store[words - 1], 0);
}

TEST (ImpulseResponseStore, LastResponseDecodesWithinTheStoreEnd)
{
    // The last response and the two words after it, on the heap with nothing beyond, so that
    // AddressSanitizer sees any read past the padding.
    const auto* dir = impulseResponseDirectory();
    const int last = impulseResponseCount - 1;
    const int* from = storedImpulseResponse (last);
    const std::vector<int> copy (from, impulseResponseStore() + impulseResponseStoreWords());
    ASSERT_EQ (copy.size(), static_cast<std::size_t> (dir[last].length) + 2);
    const auto n = static_cast<std::size_t> (impulseResponseSampleCount (copy.data()));
    std::vector<float> l (n), r (n);
    decodeImpulseResponse (l.data(), r.data(), copy.data());
    const std::vector<float> l2 (n);
    EXPECT_NE (l, l2);
}

TEST (ImpulseResponseStore, EveryResponseDecodesToTheSynthesisedSamplesAndItsMeantDecay)
{
    for (int index = 0; index < impulseResponseCount; ++index)
    {
        const int* encoded = storedImpulseResponse (index);
        const auto count = static_cast<std::size_t> (impulseResponseSampleCount (encoded));
        ASSERT_EQ (count, static_cast<std::size_t> (storedCounts[index]));
        std::vector<float> l (count), r (count);
        decodeImpulseResponse (l.data(), r.data(), encoded);

        // Lossless: the very samples the generator made.
        const auto made = irsynth::synthesise (index);
        for (std::size_t i = 0; i < count; ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << index << " at " << i;
            ASSERT_EQ (l[i], static_cast<float> (made.left[i]) / 2097152.0f) << index << " at " << i;
            ASSERT_EQ (r[i], static_cast<float> (made.right[i]) / 2097152.0f) << index << " at " << i;
        }

        // The energy decay follows the generator's model of its tail from the end of the early
        // reflections down to 40 dB below.
        const auto measured = energyFrom (l, r);
        std::vector<double> expected (count + 1, 0.0);
        for (std::size_t i = count; i-- > 0;)
            expected[i] = expected[i + 1] + 2.0 * made.scale * made.scale * irsynth::expectedTailPower (index, static_cast<int> (i));
        const auto start = static_cast<std::size_t> (irsynth::reflectionsEnd (index));
        double worst = 0.0;
        for (std::size_t t = start; t < count && expected[t] > 1e-4 * expected[start]; t += count / 200 + 1)
            worst = std::max (worst, std::abs (10.0 * std::log10 (measured[t] / expected[t])));
        EXPECT_LT (worst, 1.5) << "response " << index;

        // Frequency-dependent: the high part dies first, so the share of sample-to-sample change
        // in the energy falls from the first tenth to the sixth tenth of the tail.
        auto roughness = [&] (std::size_t from, std::size_t to)
        {
            double d = 0.0, e = 0.0;
            for (std::size_t i = from + 1; i < to; ++i)
            {
                d += static_cast<double> (l[i] - l[i - 1]) * (l[i] - l[i - 1]);
                e += static_cast<double> (l[i]) * l[i];
            }
            return d / e;
        };
        const std::size_t tail = count - start;
        EXPECT_GT (roughness (start, start + tail / 10), 1.15 * roughness (start + 5 * tail / 10, start + 6 * tail / 10))
            << "response " << index;
    }
}
