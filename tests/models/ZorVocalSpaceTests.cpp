// The vocal channel strip's space section (the response's length and decay follow the chosen
// one, at 44.1 and 96 kHz, also after the rate changed), its mix and width, the robustness
// table, and the thread test that changes spaces, oversampling and filters while another
// thread processes. Under -DZOR_TSAN=ON any unordered access of the two threads fails the run;
// the realtime guard watches the processing thread.

#include "ModelRunSupport.h"
#include "VocalTestSupport.h"

#include "dsp/ImpulseResponseCodec.h"
#include "dsp/ImpulseResponseStore.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace zor::test;

namespace
{
    /** The stored response index, trimmed and faded for time factor m, by its recipe. */
    std::vector<float> expectedResponse (int index, float m, int channel)
    {
        const int* encoded = storedImpulseResponse (index);
        const int L = impulseResponseSampleCount (encoded);
        std::vector<float> left ((std::size_t) L), right ((std::size_t) L);
        decodeImpulseResponse (left.data(), right.data(), encoded);
        std::vector<float> r = channel == 0 ? left : right;
        if (index < 15)
            return r;
        const double p = 0.5 * std::clamp (m, 0.1f, 2.0f);
        const int N = (int) (L * p), F = (int) (L * 0.5 * p * p);
        r.resize ((std::size_t) N);
        const double q = std::min ((1.0 - p) * 3.0 + 0.5, 2.0);
        for (int i = F; i < N; ++i)
            r[(std::size_t) i] *= (float) std::pow ((double) (N - i) / (double) (N - F), q);
        return r;
    }

    /** Energy in dB (at 44.1 kHz weight) of consecutive windows of the given length (seconds) of x at rate. */
    std::vector<double> windowEnergies (const std::vector<float>& x, std::size_t from, double rate, double seconds, int count)
    {
        std::vector<double> e;
        const std::size_t w = (std::size_t) (seconds * rate);
        for (int k = 0; k < count; ++k)
        {
            double sum = 0.0;
            for (std::size_t i = from + (std::size_t) k * w; i < from + (std::size_t) (k + 1) * w && i < x.size(); ++i)
                sum += (double) x[i] * x[i];
            e.push_back (10.0 * std::log10 (sum * rate / 44100.0 + 1e-30));  // a unit impulse at rate R weighs 44100/R
        }
        return e;
    }

    /** The space alone at full amount (dry 0.6, same-side wet 0.22), after an impulse. */
    std::vector<float> wetImpulse (VocalChain& chain, int samples)
    {
        chain.only ({ 6 });
        chain.set (46, 10.0f);
        chain.silence (400);
        return chain.run (samples, [start = chain.position] (int n) { return n == start ? 1.0f : 0.0f; });
    }
}

TEST (ZorVocalSpace, ResponseLengthAndDecayFollowTheChosenOne)
{
    struct Case { int index; float factorPercent; float rate; bool preparedFromOtherRate; };
    const Case cases[] = {
        { 16, 100.0f, 44100.0f, false },
        { 16, 100.0f, 96000.0f, true },     // built at 44.1 kHz first: prepare rebuilds it
        { 16, 200.0f, 44100.0f, false },
        { 16, 10.0f, 96000.0f, false },
        { 3, 100.0f, 96000.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + " " + std::to_string (c.factorPercent) + " " + std::to_string (c.rate));
        VocalChain chain (2, 2, c.preparedFromOtherRate ? 44100.0f : c.rate);
        chain.set (45, (float) c.index);
        chain.set (72, c.factorPercent);
        chain.silence (1400);  // past both crossfades (0.3 s each) from the response as built
        if (c.preparedFromOtherRate)
        {
            chain.model->prepare (2, 2, c.rate);
            chain.rate = c.rate;
        }

        const auto expected = expectedResponse (c.index, c.factorPercent / 100.0f, 0);
        const double seconds = (double) expected.size() / 44100.0;
        const int total = (int) ((seconds + 0.5) * c.rate);
        const auto out = wetImpulse (chain, total);

        // The wet part starts 32 samples after the dry impulse (0.6 at n = 0).
        EXPECT_NEAR (out[0], 0.6f, 1e-3f);
        const int windows = std::max (1, (int) (seconds / 0.05));
        const auto got = windowEnergies (out, 32, c.rate, 0.05, windows + 6);
        std::vector<float> scaled (expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            scaled[i] = 0.22f * expected[i];
        const auto want = windowEnergies (scaled, 0, 44100.0, 0.05, windows);
        const double top = *std::max_element (want.begin(), want.end());
        for (int k = 0; k < windows; ++k)
        {
            if (want[(std::size_t) k] > top - 40.0)
                EXPECT_NEAR (got[(std::size_t) k], want[(std::size_t) k], 1.5) << k;
        }
        // Nothing after its end.
        for (int k = windows + 2; k < windows + 6; ++k)
        {
            EXPECT_LT (got[(std::size_t) k], top - 80.0) << k;
        }
        EXPECT_EQ (chain.model->getSpace().getLoadedLength(), (int) expected.size());
    }
}

TEST (ZorVocalSpace, WidthDepthAndMix)
{
    // Width 0: both outputs get the same wet sum; the wet signal waits at least 32 samples.
    VocalChain chain;
    chain.set (47, -10.0f);
    std::vector<float> right;
    chain.only ({ 6 });
    chain.set (46, 10.0f);
    chain.silence (400);
    const auto left = chain.run (8192, [start = chain.position] (int n) { return n == start ? 1.0f : 0.0f; }, &right);
    for (std::size_t i = 1; i < left.size(); ++i)
        ASSERT_NEAR (left[i], right[i], 1e-6f) << i;
    for (std::size_t i = 1; i < 32; ++i)
        ASSERT_EQ (left[i], 0.0f) << i;

    // Depth: 20 ms of pre-delay.
    chain.set (67, 0.02f);
    chain.silence (2000);
    const auto delayed = chain.run (4096, [start = chain.position] (int n) { return n == start ? 1.0f : 0.0f; });
    for (std::size_t i = 1; i < 882; ++i)
        ASSERT_EQ (delayed[i], 0.0f) << i;
}

TEST (ZorVocalChain, CurveQueriesPinWhatNoIntCanHold)
{
    VocalChain chain;
    const int points = ZorVocalProcessor::curvePoints;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    // Kind 3: frequency to curve position; kind 5: position to frequency (22 Hz to 20 kHz).
    struct Case { int kind; float value; double expected; };
    const Case cases[] = {
        { 3, 1000.0f, points * std::log (1000.0 / 22.0) / std::log (909.0909) },
        { 3, 22.0f, 0.0 },
        { 3, 0.0f, 0.0 },
        { 3, -5.0f, 0.0 },
        { 3, nan, 0.0 },
        { 3, -inf, 0.0 },
        { 3, std::numeric_limits<float>::max(), points * std::log (std::numeric_limits<float>::max() / 22.0) / std::log (909.0909) },
        { 5, 150.0f, 22.0 * std::pow (909.0909, 150.0 / points) },
        { 5, 0.0f, 22.0 },
        { 5, -1.0e9f, 0.0 },
        { 5, 1.0e9f, (double) std::numeric_limits<int>::max() },
        { 5, inf, (double) std::numeric_limits<int>::max() },
        { 5, nan, 0.0 },
    };

    for (const auto& c : cases)
    {
        float data[1] = { c.value };
        EXPECT_NEAR ((double) chain.model->getResponseCurve (c.kind, data, 1), std::trunc (c.expected), 1.0)
            << "kind " << c.kind << ", " << c.value;
    }
}

TEST (ZorVocalChain, RobustnessTable)
{
    auto finitePeak = [] (VocalChain& chain, int blocks, const std::function<float (int)>& in)
    {
        std::vector<float> right;
        const auto left = chain.run (blocks * 32, in, &right);
        float peak = 0.0f;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                return std::numeric_limits<float>::infinity();
            peak = std::max ({ peak, std::fabs (left[i]), std::fabs (right[i]) });
        }
        return peak;
    };
    auto tone = [] (int n) { return 0.5f * (float) std::sin (n * 0.0627); };
    auto allOn = [] (VocalChain& chain)
    {
        chain.only ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 });
        chain.set (71, -40.0f);
        chain.set (20, 6.0f);
        chain.set (22, 6.0f);
        chain.set (28, 12.0f);
    };

    // Silence in, silence out (the gate's guard noise is far below any audible level).
    {
        VocalChain chain;
        allOn (chain);
        EXPECT_LT (finitePeak (chain, 3000, [] (int) { return 0.0f; }), 1e-6f);
    }

    // NaN, infinity and 1e30: never a crash, and a reset clears whatever they left.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f })
    {
        VocalChain chain;
        allOn (chain);
        chain.run (3200, tone);
        chain.run (96, [bad] (int) { return bad; });
        chain.run (320, tone);
        chain.model->reset();
        EXPECT_TRUE (std::isfinite (finitePeak (chain, 400, tone))) << bad;
    }

    // Every parameter from end to end while processing: finite, and nothing allocated in
    // process (the setters may allocate: space loads are built on their thread).
    {
        VocalChain chain;
        allOn (chain);
        SampleBlock in[2], out[2];
        int n = 0;
        auto processBlocks = [&] (int count)
        {
            bool ok = true;
            for (int b = 0; b < count; ++b, n += 32)
            {
                for (int i = 0; i < 32; ++i)
                    in[0][i] = in[1][i] = tone (n + i);
                chain.model->process (out, in, 0);
                for (int i = 0; i < 32; ++i)
                    ok = ok && std::isfinite (out[0][i]) && std::isfinite (out[1][i]);
            }
            return ok;
        };
        for (int index = 0; index < ZorVocalProcessorParameterCount; ++index)
        {
            const float initial = chain.model->setParameter (index, 1, 0.0f);
            for (int step = 0; step <= 10; ++step)
            {
                chain.setN (index, (float) step / 10.0f);
                RealtimeScope realtime;
                EXPECT_TRUE (processBlocks (4)) << index << " " << step;
            }
            chain.setN (index, initial);
            allOn (chain);
        }
        for (int m = 0; m < 90; ++m)
            chain.model->getMeterValue (m);
    }

    // Rates from 22050 to 192000 with a loud tone: finite and bounded.
    for (float rate : { 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f })
    {
        VocalChain chain (2, 2, rate);
        allOn (chain);
        chain.set (64, 2.0f);
        EXPECT_LT (finitePeak (chain, (int) (rate / 32.0f), [rate] (int n) { return 0.9f * (float) std::sin (vocalTwoPi * 997.0 * n / rate); }), 10.0f) << rate;
    }
}

TEST (ZorVocalChain, ThreadsChangeSpacesOversamplingAndFiltersWhileAudioRuns)
{
    VocalChain chain (2, 2, 44100.0f);
    auto& model = *chain.model;
    chain.only ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    chain.set (46, 6.0f);
    ProcessingThread audio (model, { 400, true });  // at least 400 blocks, in a realtime scope

    std::uint32_t state = 7;
    auto next = [&state] { state = state * 1664525u + 1013904223u; return static_cast<float> (state >> 8) / 16777216.0f; };
    std::vector<float> curve (325);
    int lastSpace = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds (300) || round < 40; ++round)
    {
        lastSpace = (int) (next() * 24.99f);
        model.setParameter (45, 0, (float) lastSpace);                 // a space load
        model.setParameter (72, 0, 10.0f + 190.0f * next());           // a re-trim
        model.setParameter (64, 0, (float) (round % 3));               // oversampling
        for (int index : { 34, 35, 36, 37, 38, 39, 40, 41, 68, 19, 21, 23, 27, 48, 2, 8 })
            model.setNormalisedParameter (index, 0, next());           // filter designs and models
        model.getResponseCurve (2, curve.data(), 325);
        model.getResponseCurve (1, curve.data(), 325);
        model.getResponseCurve (4, curve.data(), 9);
        for (int m : { 0, 10, 31, 32, 41, 42, 60, 80, 81, 82 })
            model.getMeterValue (m);
        if (round % 7 == 0)
            model.reset();
        if (round % 11 == 0)
            model.setActive (round % 22 == 0 ? 0 : 1);
    }
    model.setActive (1);
    model.setParameter (72, 0, 100.0f);
    const int expectedLength = (int) expectedResponse (lastSpace, 1.0f, 0).size();
    audio.finish();
    EXPECT_TRUE (audio.allFinite());

    // Nothing lost: the last response asked for is the one the engine ends with.
    EXPECT_EQ (model.getSpace().getLoadedLength(), expectedLength);
    chain.run (32 * 1200, [] (int) { return 0.0f; });  // two crossfades of 0.3 s at most
    const auto* current = model.getSpace().getEngine().getCurrent (0);
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->convolvedLength, std::max (32, expectedLength));
    EXPECT_EQ (model.getSpace().getEngine().getState(), ConvolutionEngine::Steady);
}
