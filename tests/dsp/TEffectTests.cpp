#include "ProbeModel.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <new>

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
        bool ownsArray() const noexcept { return ownedArray != nullptr; }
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
    // The model lives in local storage, so the only heap block its destruction can release is
    // the owned array: exactly one deallocation, with or without a leak checker.
    alignas (OwningModel) unsigned char storage[sizeof (OwningModel)];
    auto* owning = new (storage) OwningModel();
    ASSERT_TRUE (owning->ownsArray());
    TEffect* model = owning;

    zor::test::RealtimeScope scope (zor::test::RealtimeScope::OnViolation::record);
    model->~TEffect();
    scope.end();
    EXPECT_EQ (scope.violations (zor::test::RealtimeScope::Kind::deallocation), 1u);
}
