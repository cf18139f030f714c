#pragma once

// The saved settings of the end-to-end tests and the levels the equaliser model gives for them,
// shared by the standalone probe and the plug-in test host.

#include "dsp/TEffect.h"
#include "framework/model/Parameter.h"
#include "models/ModelFactory.h"
#include "product/Catalog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace zor::test
{
    using Setting = std::vector<std::pair<const char*, float>>;

    /** Two settings of the sections whose response curve is the plain product of their
        magnitudes; the frequencies measured stay above the low network and fixed filters,
        which the curve draws in a softened form. */
    inline Setting settingsFor (const juce::String& name)
    {
        if (name == "a")
            return { { "mid_peak1_boost", 5.0f }, { "mid_peak1_freq", 3.0f }, { "mid_dip_atten", 4.0f }, { "mid_dip_freq", 7.0f },
                     { "tvx_high_boost", 6.0f }, { "tvx_high_freq", 4.0f }, { "tvx_bandwidth", 5.0f }, { "high_cut", 8.0f } };

        if (name == "b")
            return { { "mid_peak2_boost", 8.0f }, { "mid_peak2_freq", 1.0f }, { "mid_level", -4.0f }, { "tvx_high_atten", 7.0f },
                     { "tvx_atten_sel", 2.0f }, { "tvx_level", 3.0f }, { "low_cut", 5.0f }, { "high_cut", 10.0f } };

        return {};
    }

    /** The catalogue's effect with the setting applied. */
    inline std::unique_ptr<vq::Effect> effectWith (const Setting& setting)
    {
        static Catalog catalog;
        auto effect = catalog.createEffect (Catalog::effectClassId);

        for (const auto& [id, plain] : setting)
            effect->findParameter (id)->setValue (plain);

        return effect;
    }

    /** The host state of the core for the setting: the setup document in JUCE's binary XML. */
    inline juce::MemoryBlock hostStateFor (const Setting& setting)
    {
        auto effect = effectWith (setting);
        juce::XmlElement state ("setup");
        state.setAttribute ("version", 2);
        state.setAttribute ("setup_bpm", 120.0);
        state.createNewChildElement ("scribbles");
        state.addChildElement (effect->createXml());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    /** The model's own curve for the setting, as the product's setup would drive it. */
    inline std::vector<float> expectedCurve (const Setting& setting, double rate, int points)
    {
        auto effect = effectWith (setting);
        std::unique_ptr<TEffect> model (createEffectModel (Catalog::modelId));
        std::vector<float> curve ((size_t) points, 0.0f);

        if (model == nullptr)
            return {};

        model->prepare (2, 2, (float) rate);

        for (int i = 0; i < effect->getNumParameters(); ++i)
        {
            const auto* p = effect->getParameter (i);
            if (p->getName().startsWith ("link_"))
                continue;
            if (p->getEngineIndex() == Catalog::activeSwitchEngineIndex)
                model->setActive (p->getBoolValue() ? 1 : 0);
            else
                model->setParameter (p->getEngineIndex(), 0, p->getValue());
        }

        model->setParameter (24, 0, 0.0f);    // oversampling off (the default preference)
        model->setParameter (25, 0, -14.0f);  // the default meter calibration
        model->getResponseCurve (6, curve.data(), points);
        return curve;
    }

}
