#include "product/Catalog.h"

namespace
{
    using Entries = vq::ListParameter::Entries;

    /** A list whose values are 0, 1, 2 … in the order of the texts. */
    Entries makeEntries (std::initializer_list<const char*> texts)
    {
        Entries entries;
        int value = 0;

        for (const auto* text : texts)
            entries.add (juce::String (text), (float) value++);

        return entries;
    }

    vq::Parameter* continuous (const char* id, const char* name, int engineIndex, const char* unit, float defaultValue)
    {
        return vq::makeEngineContinuousParameter (-1, id, name, engineIndex, unit, {}, defaultValue);
    }

    vq::Parameter* engineSwitch (const char* id, const char* name, int engineIndex)
    {
        return vq::makeEngineBoolParameter (-1, id, name, engineIndex, true, "Off", "On", {});
    }

    vq::Parameter* list (const char* id, const char* name, int engineIndex, int defaultIndex, const Entries& entries)
    {
        return vq::makeEngineListParameter (-1, id, name, engineIndex, defaultIndex, entries, {});
    }
}

Catalog::Catalog()
    : vq::PluginCatalog (juce::StringArray())
{
    auto effect = std::make_unique<CatalogEffect> (effectClassId, "TVX", 0, modelId, juce::String());

    const auto peak1Freqs = makeEntries ({ "200", "300", "500", "700", "1000" });
    const auto dipFreqs = makeEntries ({ "200", "300", "500", "700", "1000", "1500", "2000", "3000", "4000", "5000", "7000" });
    const auto peak2Freqs = makeEntries ({ "1.5 k", "2.0 k", "3.0 k", "4.0 k", "5.0 k" });
    const auto lowFreqs = makeEntries ({ "20", "30", "60", "100" });
    const auto highFreqs = makeEntries ({ "3 k", "4 k", "5 k", "8 k", "10 k", "12 k", "16 k" });
    const auto attenSel = makeEntries ({ "5", "10", "20" });
    const auto highCuts = makeEntries ({ "1.5 k", "2.0 k", "3.0 k", "4.0 k", "5.0 k", "6.0 k", "8.0 k", "10 k", "12 k", "15 k", "OFF" });
    const auto lowCuts = makeEntries ({ "OFF", "50", "80", "100", "150", "250", "500", "750", "1000", "1500", "2000" });

    // "power" switches the model itself; it is kept out of presets and never marks the state
    // as modified.
    auto* power = engineSwitch ("power", "Power", activeSwitchEngineIndex);
    power->presetIndependent = true;

    // The order here is the order of saved documents, of engine pushes and of host automation.
    vq::Parameter* parameters[] = {
        power,
        vq::makeBoolParameter (-1, "link_in_out", "Link In & Out", false, "OFF", "ON", {}),
        continuous ("in_level", "In Level", 1, "dB", 0.0f),
        continuous ("out_level", "Out Level", 2, "dB", 0.0f),
        continuous ("clip_level", "Clipper Level", 3, "dB-clip", 0.0f),
        engineSwitch ("mid_power", "Mid Power", 4),
        continuous ("mid_level", "Mid Level", 5, "dB", 0.0f),
        list ("mid_peak1_freq", "Peak1 Freq", 6, 0, peak1Freqs),
        continuous ("mid_peak1_boost", "Peak1 Boost", 7, "", 0.0f),
        list ("mid_dip_freq", "DIP Freq", 8, 0, dipFreqs),
        continuous ("mid_dip_atten", "DIP Atten", 9, "", 0.0f),
        list ("mid_peak2_freq", "Peak2 Freq", 10, 0, peak2Freqs),
        continuous ("mid_peak2_boost", "Peak2 Boost", 11, "", 0.0f),
        engineSwitch ("tvx_power", "TVX Power", 12),
        continuous ("tvx_level", "TVX Level", 13, "dB", 0.0f),
        continuous ("tvx_low_boost", "Low Boost", 14, "", 0.0f),
        continuous ("tvx_low_atten", "Low Atten", 15, "", 0.0f),
        list ("tvx_low_freq", "Low Freq", 16, 0, lowFreqs),
        continuous ("tvx_bandwidth", "Bandwidth", 17, "", 10.0f),
        continuous ("tvx_high_boost", "High Boost", 18, "", 0.0f),
        continuous ("tvx_high_atten", "High Atten", 19, "", 0.0f),
        list ("tvx_high_freq", "High Freq", 20, 0, highFreqs),
        list ("tvx_atten_sel", "Atten Sel", 21, 0, attenSel),
        engineSwitch ("hpf_lpf_power", "HPF/LPF Power", 0),
        list ("high_cut", "High Cut", 22, 10, highCuts),
        list ("low_cut", "Low Cut", 23, 0, lowCuts),
    };

    for (auto* parameter : parameters)
        effect->addParameter (parameter, juce::String());

    addEffect (effect.release());
}
