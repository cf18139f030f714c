#include "ProbeModel.h"

#include <gtest/gtest.h>

namespace
{
    // The base behaviour of every slot a model does not override.
    struct BareModel : TEffect
    {
        void reset() override { ++resets; }
        float setNormalisedParameter (int, int, float) override { return 0.0f; }
        void process (SampleBlock*, SampleBlock*, int) override {}
        int resets = 0;
    };

    // A model with an owned array, to check that the base releases it.
    struct OwningModel : BareModel
    {
        OwningModel() { ownedArray = new float[64](); }
    };
}

TEST (TEffect, BaseSlotsAnswerNeutrally)
{
    BareModel model;
    EXPECT_EQ (model.setParameter (0, 0, 3.0f), -1.0f);
    EXPECT_EQ (model.getMeterValue (0), 0.0f);
    EXPECT_EQ (model.getMeterValueOfKind (3, 0, 0), 0.0f);
    EXPECT_EQ (model.reservedQuery19(), 0.0f);

    float data[4] = { 7.0f, 7.0f, 7.0f, 7.0f };
    EXPECT_EQ (model.getResponseCurve (6, data, 4), 0);
    EXPECT_EQ (data[0], 7.0f);

    EffectInfo info;
    info.latencySamples = 11;
    EXPECT_EQ (model.getInfo (info), nullptr);
    EXPECT_EQ (info.latencySamples, 11);
    EXPECT_EQ (info.tailSamples, 16384);
    EXPECT_EQ (model.resets, 0);
}

TEST (TEffect, SetActiveResetsOnlyWhenSwitchedBackOn)
{
    BareModel model;
    EXPECT_EQ (model.isActive(), 1);

    model.setActive (1);
    EXPECT_EQ (model.resets, 0);

    model.setActive (0);
    EXPECT_EQ (model.isActive(), 0);
    EXPECT_EQ (model.resets, 0);
    model.setActive (0);

    model.setActive (1);
    EXPECT_EQ (model.resets, 1);
    EXPECT_EQ (model.isActive(), 1);
}

TEST (TEffect, QueryOnlySettersConvertWithoutApplying)
{
    zor::test::ProbeModel model;

    EXPECT_FLOAT_EQ (model.setParameter (0, 1, 7.5f), 0.75f);
    EXPECT_FLOAT_EQ (model.setParameter (0, 1, 40.0f), 1.0f);  // clamped to the maximum
    EXPECT_EQ (model.values[0], 0.0f);

    EXPECT_FLOAT_EQ (model.setNormalisedParameter (1, 1, 0.5f), 2.0f);
    EXPECT_EQ (model.values[1], 0.0f);

    EXPECT_FLOAT_EQ (model.setParameter (0, 0, -40.0f), 0.0f);
    EXPECT_EQ (model.values[0], -15.0f);
}

TEST (TEffect, DestructorReleasesTheOwnedArray)
{
    // Run under AddressSanitizer's leak check: the array must not leak.
    TEffect* model = new OwningModel();
    delete model;
    SUCCEED();
}
