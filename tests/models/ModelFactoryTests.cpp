/*
 * Pins the lookup of models by id to constants held here: which ids exist, how many parameters
 * each has, the mix of curve kinds and the conversions between plain and normalised values. The id
 * map drives both the table check and the tally over the descriptors, so when a model gains a
 * parameter its count and the kind totals have to change together.
 */
#include "models/ModelFactory.h"
#include "models/ParameterTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // The library's model ids and the parameter count of each.
    const std::map<int, int> modelIds = {
        { 329, 11 }, { 404, 21 }, { 405, 12 }, { 406, 23 }, { 407, 20 }, { 408, 24 }, { 409, 6 }, { 410, 19 },
        { 411, 20 }, { 412, 39 }, { 413, 19 }, { 414, 44 }, { 415, 73 }, { 418, 78 }, { 419, 26 },
    };

    bool hasUnit (const ParameterDescriptor& d, const char* unit)
    {
        // An expected null means the descriptor has no unit pointer at all, not an empty string.
        // It also keeps null away from strcmp, which needs two real strings.
        if (unit == nullptr)
            return d.unit == nullptr;
        return d.unit != nullptr && std::strcmp (d.unit, unit) == 0;
    }
}

TEST (ModelFactory, EveryModelIdHasItsTableWithTheStatedCount)
{
    for (const auto& [id, count] : modelIds)
    {
        EXPECT_NE (getEffectParameterTable (id), nullptr) << id;
        EXPECT_EQ (getEffectParameterCount (id), count) << id;
    }
}

TEST (ModelFactory, UnknownIdsHaveNoModelAndNoTable)
{
    // The probes take the gap inside the id range, the neighbours of both ends, zero and a valid
    // id with its sign flipped.
    for (int id : { 416, 417, 0, -1, -419, 328, 420, 100000 })
    {
        EXPECT_EQ (getEffectParameterTable (id), nullptr) << id;
        EXPECT_EQ (getEffectParameterCount (id), 0) << id;
        EXPECT_EQ (std::unique_ptr<TEffect> (createEffectModel (id)), nullptr) << id;
        // Both directions answer -1000 for an unknown id, a value outside the normalised range of
        // 0 to 1.
        EXPECT_EQ (modelParameterNormalisedToPlain (id, 0, 0.5f), -1000.0f) << id;
        EXPECT_EQ (modelParameterPlainToNormalised (id, 0, 1.0f), -1000.0f) << id;
    }
}

TEST (ModelFactory, TablesUseTheStatedCurveKindsInTheStatedNumbers)
{
    std::map<unsigned, int> kinds;
    int total = 0;
    for (const auto& [id, count] : modelIds)
    {
        const auto* table = getEffectParameterTable (id);
        // The bound is the map's count, not one read from the table, so an entry in modelIds must
        // not exceed its table's length.
        for (int i = 0; i < count; ++i)
        {
            ++kinds[table[i].kind];
            ++total;
            EXPECT_NE (table[i].name, nullptr) << id << ":" << i;
            EXPECT_GT (std::strlen (table[i].name), 0u) << id << ":" << i;
            // An exponential curve works on the ratio of maximum to minimum, which a minimum of
            // zero would leave undefined.
            if (table[i].kind == 1 || table[i].kind == 4)
            {
                EXPECT_GT (table[i].minimum, 0.0f) << id << ":" << i << " exponential curves need a positive minimum";
            }
            EXPECT_NE (table[i].minimum, table[i].maximum) << id << ":" << i;  // kind 0 may run downwards
        }
    }

    // Comparing whole maps also fails on a kind that is not listed. These counts add up to 435,
    // the same sum as the counts in modelIds.
    const std::map<unsigned, int> expected = { { 0, 207 }, { 1, 19 }, { 2, 199 }, { 3, 3 }, { 4, 4 }, { 5, 1 }, { 10, 2 } };
    EXPECT_EQ (kinds, expected);
    EXPECT_EQ (total, 435);
}

TEST (ModelFactory, InnerModelTablesHaveTheirOwnCounts)
{
    EXPECT_EQ (MixBusDSPParameterCount, 10);
    EXPECT_EQ (CakeTapeSimParameterCount, 11);
    EXPECT_EQ (FourBandEnhancerParameterCount, 5);
    EXPECT_EQ (EmphasisEnhancerParameterCount, 4);
    EXPECT_EQ (FourParameterCompressorParameterCount, 4);
    EXPECT_EQ (FourBandEnhancerParameterTable[1].kind, 2u);  // the only switch of the enhancer stages
    EXPECT_EQ (FourParameterCompressorParameterTable[1].kind, 1u);
}

TEST (ModelFactory, EqualiserTableIsTheProductsParameterOrder)
{
    const auto* t = getEffectParameterTable (419);
    // This has to stop the test on failure, since the rows index t up to 25, the last of its 26
    // entries.
    ASSERT_EQ (t, TVXProgramEQParameterTable);

    struct Row { int index; unsigned kind; float lo, hi; const char* name; const char* unit; };
    const Row rows[] = {
        { 0, 2, 0, 1, "HPF/LPF On", nullptr },
        { 1, 0, -15, 15, "In Level", "dB" },
        { 3, 0, -12, 1, "Clipper", nullptr },
        { 8, 2, 0, 10, "DP Freq", nullptr },
        { 12, 2, 0, 1, "TVX On", nullptr },
        { 20, 2, 0, 6, "High Frequency KCS", nullptr },
        { 21, 2, 0, 2, "Atten Sel", nullptr },
        { 23, 0, 0, 10, "Low Cut", nullptr },
        { 24, 2, 0, 1, "Oversampling", nullptr },
        { 25, 0, -24, 0, "Calibration", nullptr },
    };

    for (const auto& r : rows)
    {
        const auto& d = t[r.index];
        EXPECT_EQ (d.kind, r.kind) << r.index;
        EXPECT_EQ (d.minimum, r.lo) << r.index;
        EXPECT_EQ (d.maximum, r.hi) << r.index;
        EXPECT_STREQ (d.name, r.name) << r.index;
        EXPECT_TRUE (hasUnit (d, r.unit)) << r.index;
    }
}

// In the stepped case 0.49 · 6 is 2.94, so cutting off the fraction would give 2 where 3 is
// expected.
TEST (ModelFactory, IdConversionsApplyTheModelsCurves)
{
    // 419 index 1: "In Level", linear -15..15 dB.
    EXPECT_FLOAT_EQ (modelParameterNormalisedToPlain (419, 1, 0.75f), 7.5f);
    EXPECT_FLOAT_EQ (modelParameterPlainToNormalised (419, 1, 7.5f), 0.75f);
    // Without the clamp this would be (99 + 15) / 30 = 3.8.
    EXPECT_FLOAT_EQ (modelParameterPlainToNormalised (419, 1, 99.0f), 1.0f);

    // 419 index 20: "High Frequency KCS", steps 0..6.
    EXPECT_EQ (modelParameterNormalisedToPlain (419, 20, 0.49f), 3.0f);

    // 406 index 0: the FET compressor's input, minus infinity at the bottom.
    EXPECT_EQ (modelParameterNormalisedToPlain (406, 0, 0.0f), -1000.0f);
    // Here -1000 is a real plain value, so it must map back to exactly 0 and not be taken for the
    // unknown-id answer.
    EXPECT_EQ (modelParameterPlainToNormalised (406, 0, -1000.0f), 0.0f);
}
