#include "EqualiserTestSupport.h"

#include "models/ParameterTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

using namespace zor::test;

namespace
{
    template <typename Section>
    bool sameCoefficients (const Section& a, const Section& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.a1 == b.a1;
    }

    bool sameCoefficients (const BiquadSection& a, const BiquadSection& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    }

    bool sameDesigns (const TVXProgramEQ::ChannelSections& a, const TVXProgramEQ::ChannelSections& b)
    {
        return sameCoefficients (a.passiveLow, b.passiveLow) && sameCoefficients (a.passiveHigh, b.passiveHigh)
            && sameCoefficients (a.highAttenuation, b.highAttenuation) && sameCoefficients (a.peak1, b.peak1)
            && sameCoefficients (a.dip, b.dip) && sameCoefficients (a.peak2, b.peak2)
            && sameCoefficients (a.lowCut2, b.lowCut2) && sameCoefficients (a.highCut2, b.highCut2)
            && sameCoefficients (a.lowCut1, b.lowCut1) && sameCoefficients (a.highCut1, b.highCut1)
            && sameCoefficients (a.lowBump, b.lowBump) && sameCoefficients (a.lowPass32k, b.lowPass32k)
            && sameCoefficients (a.highPass9, b.highPass9);
    }
}

// One thread moves every parameter, draws the curve, reads the meter, resets and switches the
// model while another processes. Built in every configuration; under -DZOR_TSAN=ON any access
// the two threads share without ordering is reported and fails the run. Afterwards the model
// must hold exactly what the last writes asked for, as a model set up quietly does.
TEST (TVXProgramEQThreads, SettersCurveAndResetRaceProcessingWithoutTearingOrLosingWrites)
{
    auto model = makeEqualiser();
    ProcessingThread audio (*model, { 2000 });  // at least 2000 blocks

    std::uint32_t state = 7;
    float curve[300];
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds (400) || round < 200; ++round)
    {
        setRandomParameters (*model, TVXProgramEQParameterCount, state);
        model->getResponseCurve (6, curve, 300);
        model->getMeterValue (0);
        EffectInfo info;
        model->getInfo (info);
        if (round % 7 == 0)
            model->reset();
        if (round % 11 == 0)
            model->setActive (round % 22 == 0 ? 0 : 1);
    }

    model->setActive (1);
    for (int i = 0; i < TVXProgramEQParameterCount; ++i)
        model->setNormalisedParameter (i, 0, spreadValue (i));
    audio.finish();

    EXPECT_TRUE (audio.allFinite());
    EXPECT_GE (audio.blocksProcessed(), 2000);

    // Let the glides land, then compare with a model that was given the same values quietly.
    runSilence (*model, 300);
    auto quiet = makeEqualiser();
    for (int i = 0; i < TVXProgramEQParameterCount; ++i)
        quiet->setNormalisedParameter (i, 0, spreadValue (i));
    runSilence (*quiet, 300);

    for (int ch : { 0, 1 })
        EXPECT_TRUE (sameDesigns (model->getChannelSections (ch), quiet->getChannelSections (ch))) << ch;
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ (model->getGlideValue (g), quiet->getGlideValue (g)) << g;
    for (int level = 0; level < 4; ++level)
        EXPECT_NEAR (model->getLevelValue (level), quiet->getLevelValue (level), 1e-5f) << level;

    float stressed[300], calm[300];
    model->getResponseCurve (6, stressed, 300);
    quiet->getResponseCurve (6, calm, 300);
    EXPECT_EQ (std::memcmp (stressed, calm, sizeof (stressed)), 0);

    EXPECT_EQ (model->getClipper().upperLimit, quiet->getClipper().upperLimit);

    EffectInfo a, b;
    model->getInfo (a);
    quiet->getInfo (b);
    EXPECT_EQ (a.latencySamples, b.latencySamples);
}
