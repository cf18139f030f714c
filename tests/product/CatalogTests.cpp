// The product's catalogue: its one effect, the 26 parameters in order with their kinds,
// engine indices and defaults, and independent copies.

#include "models/ModelFactory.h"
#include "product/Catalog.h"

#include <gtest/gtest.h>

namespace
{
    struct Row
    {
        const char* id;
        const char* name;
        int typeCode;
        int engineIndex;
        float defaultPlain;
        const char* defaultText;
    };

    // Every parameter in catalogue order, with its value text at the default.
    const Row rows[] = {
        { "power", "Power", 5, 10000, 1.0f, "On" },
        { "link_in_out", "Link In & Out", 4, -1, 0.0f, "OFF" },
        { "in_level", "In Level", 2, 1, 0.0f, "0.0 dB" },
        { "out_level", "Out Level", 2, 2, 0.0f, "0.0 dB" },
        { "clip_level", "Clipper Level", 2, 3, 0.0f, "0.0 dB" },
        { "mid_power", "Mid Power", 5, 4, 1.0f, "On" },
        { "mid_level", "Mid Level", 2, 5, 0.0f, "0.0 dB" },
        { "mid_peak1_freq", "Peak1 Freq", 9, 6, 0.0f, "200" },
        { "mid_peak1_boost", "Peak1 Boost", 2, 7, 0.0f, nullptr },
        { "mid_dip_freq", "DIP Freq", 9, 8, 0.0f, "200" },
        { "mid_dip_atten", "DIP Atten", 2, 9, 0.0f, nullptr },
        { "mid_peak2_freq", "Peak2 Freq", 9, 10, 0.0f, "1.5 k" },
        { "mid_peak2_boost", "Peak2 Boost", 2, 11, 0.0f, nullptr },
        { "tvx_power", "TVX Power", 5, 12, 1.0f, "On" },
        { "tvx_level", "TVX Level", 2, 13, 0.0f, "0.0 dB" },
        { "tvx_low_boost", "Low Boost", 2, 14, 0.0f, nullptr },
        { "tvx_low_atten", "Low Atten", 2, 15, 0.0f, nullptr },
        { "tvx_low_freq", "Low Freq", 9, 16, 0.0f, "20" },
        { "tvx_bandwidth", "Bandwidth", 2, 17, 10.0f, nullptr },
        { "tvx_high_boost", "High Boost", 2, 18, 0.0f, nullptr },
        { "tvx_high_atten", "High Atten", 2, 19, 0.0f, nullptr },
        { "tvx_high_freq", "High Freq", 9, 20, 0.0f, "3 k" },
        { "tvx_atten_sel", "Atten Sel", 9, 21, 0.0f, "5" },
        { "hpf_lpf_power", "HPF/LPF Power", 5, 0, 1.0f, "On" },
        { "high_cut", "High Cut", 9, 22, 10.0f, "OFF" },
        { "low_cut", "Low Cut", 9, 23, 0.0f, "OFF" },
    };
}

TEST (ProductCatalog, HoldsTheEqualiserWithItsParametersInOrder)
{
    Catalog catalog;
    const auto effect = catalog.createEffect ("WQ_ZOR_TVX");
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->getName(), "TVX");
    EXPECT_EQ (effect->getModelId(), 419);
    ASSERT_EQ (effect->getNumParameters(), 26);

    for (int i = 0; i < 26; ++i)
    {
        const auto& row = rows[i];
        const auto* p = effect->getParameter (i);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p->getName(), row.id);
        EXPECT_EQ (p->getLabel(), row.name);
        EXPECT_EQ (p->getTypeCode(), row.typeCode);
        EXPECT_EQ (p->getGlobalIndex(), -1);
        EXPECT_TRUE (p->getInfo().isEmpty());
        EXPECT_EQ (p->presetIndependent, i == 0);
        EXPECT_FLOAT_EQ (p->getValue(), row.defaultPlain);
        EXPECT_EQ (effect->findParameter (row.id), p);

        if (row.engineIndex >= 0)
        {
            EXPECT_EQ (p->getEngineIndex(), row.engineIndex);
        }

        if (row.defaultText != nullptr)
        {
            EXPECT_EQ (p->getValueText (true), row.defaultText);
        }

        // Continuous parameters take their normalised default from the model's table.
        if (row.typeCode == 2)
        {
            EXPECT_FLOAT_EQ (p->getDefaultNormalisedValue(),
                             modelParameterPlainToNormalised (419, row.engineIndex, row.defaultPlain));
        }
    }
}

TEST (ProductCatalog, ListEntriesCarryTheirIndexAsValue)
{
    Catalog catalog;
    const auto effect = catalog.createEffect ("WQ_ZOR_TVX");

    const std::pair<const char*, juce::StringArray> lists[] = {
        { "mid_peak1_freq", { "200", "300", "500", "700", "1000" } },
        { "mid_dip_freq", { "200", "300", "500", "700", "1000", "1500", "2000", "3000", "4000", "5000", "7000" } },
        { "mid_peak2_freq", { "1.5 k", "2.0 k", "3.0 k", "4.0 k", "5.0 k" } },
        { "tvx_low_freq", { "20", "30", "60", "100" } },
        { "tvx_high_freq", { "3 k", "4 k", "5 k", "8 k", "10 k", "12 k", "16 k" } },
        { "tvx_atten_sel", { "5", "10", "20" } },
        { "high_cut", { "1.5 k", "2.0 k", "3.0 k", "4.0 k", "5.0 k", "6.0 k", "8.0 k", "10 k", "12 k", "15 k", "OFF" } },
        { "low_cut", { "OFF", "50", "80", "100", "150", "250", "500", "750", "1000", "1500", "2000" } },
    };

    for (const auto& [id, texts] : lists)
    {
        SCOPED_TRACE (id);
        auto* p = effect->findParameter (id);
        ASSERT_NE (p, nullptr);
        ASSERT_EQ (p->getNumValues(), texts.size());

        for (int i = 0; i < texts.size(); ++i)
        {
            p->setIntValue (i);
            EXPECT_EQ (p->getValueText (false), texts[i]);
            EXPECT_FLOAT_EQ (p->getValue(), (float) i);  // what reaches the engine
        }
    }
}

TEST (ProductCatalog, CopiesAreIndependentAndUnknownIdsGiveNothing)
{
    Catalog catalog;
    auto first = catalog.createEffect ("WQ_ZOR_TVX");
    auto second = catalog.createEffect ("WQ_ZOR_TVX");

    first->findParameter ("in_level")->setValue (6.0f);
    first->findParameter ("high_cut")->setIntValue (2);

    EXPECT_FLOAT_EQ (second->findParameter ("in_level")->getValue(), 0.0f);
    EXPECT_EQ (second->findParameter ("high_cut")->getIntValue(), 10);
    EXPECT_FLOAT_EQ (catalog.createEffect ("WQ_ZOR_TVX")->findParameter ("in_level")->getValue(), 0.0f);

    EXPECT_EQ (catalog.createEffect ("WQ_ZOR_TVY"), nullptr);
    EXPECT_EQ (catalog.createEffect ({}), nullptr);
    EXPECT_TRUE (catalog.hasEffect ("WQ_ZOR_TVX"));
}
