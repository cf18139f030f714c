#include "product/Setup.h"

#include "framework/base/TextUtilities.h"

#include "dsp/TPublicEffect.h"
#include "framework/model/PluginCatalog.h"
#include "plugin-core/PluginResources.h"
#include "framework/model/PreferencesSet.h"
#include "framework/model/TPublicEffectDiscretePreferenceActuator.h"
#include "models/ModelFactory.h"
#include "product/Catalog.h"
#include "product/Resources.h"

namespace
{
    /** The first child with exactly this tag. JUCE's own lookup asserts on a case mismatch,
        which a hand-edited document may hold. */
    juce::XmlElement* findChild (const juce::XmlElement& parent, const char* tag)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName() == tag)
                return child;

        return nullptr;
    }

    juce::XmlElement* findClipperParameter (juce::XmlElement& state)
    {
        auto* effect = findChild (state, "effect");
        auto* list = effect != nullptr ? findChild (*effect, "parameters") : nullptr;

        if (list == nullptr)
            return nullptr;

        for (auto* child : list->getChildIterator())
            if (child->getStringAttribute ("name") == "clipper")
                return child;

        return nullptr;
    }
}

Setup::Setup()
{
    auto* resources = vq::PluginResources::getInstance();
    auto* catalog = resources != nullptr ? resources->getCatalog() : nullptr;

    if (catalog != nullptr)
        effect = catalog->createEffect (Catalog::effectClassId);

    if (effect != nullptr)
        if (auto* model = createEffectModel (effect->getModelId()))
            publicEffect = std::make_unique<TPublicEffect> (model);

    prepare (2, 2, 44100.0f);
    setTempo (120.0f);

    if (publicEffect != nullptr)
        publicEffect->reset();

    if (auto* preferences = resources != nullptr ? resources->getPreferences() : nullptr)
    {
        oversampling = std::make_unique<TPublicEffectDiscretePreferenceActuator> (
            *preferences, Resources::oversamplingEnabledId, publicEffect.get(), oversamplingModelParameter);
        oversampling->refresh();

        calibration = std::make_unique<MeterCalibrationCarer> (
            *preferences, Resources::meterCalibrationId, publicEffect.get(), calibrationModelParameter);
        calibration->refresh();
    }

    pushAllParametersToEngine_();
}

Setup::~Setup()
{
    // Both point into the adapter, which the base deletes.
    calibration.reset();
    oversampling.reset();
}

vq::Parameter* Setup::getParameter (const vq::ParamHandle& handle)
{
    return effect != nullptr ? effect->findParameter (handle.name) : nullptr;
}

void Setup::applyParameterToEngine (const vq::ParamHandle& handle)
{
    if (handle.name.startsWith ("link_"))
        return;

    vq::PluginSetup::applyParameterToEngine (handle);
}

void Setup::pushAllParametersToEngine_()
{
    if (effect == nullptr)
        return;

    for (int i = 0; i < effect->getNumParameters(); ++i)
        applyParameterToEngine (vq::ParamHandle (effect->getParameter (i)->getName()));
}

//==============================================================================
juce::XmlElement* Setup::saveState()
{
    auto* element = ZorsSetup::saveState();
    element->setAttribute ("version", documentVersion);
    element->setAttribute ("setup_bpm", (double) getBpm());

    if (effect != nullptr)
        element->addChildElement (effect->createXml());

    return element;
}

void Setup::migrateFromVersion1 (juce::XmlElement& state)
{
    if (auto* clipper = findClipperParameter (state))
    {
        if (clipper->getTagName() == "parameter")
        {
            const auto wasOn = vq::numberAttribute (*clipper, "user_value", 0.0);
            clipper->setAttribute ("user_value", wasOn < 0.5 ? 1.0 : -0.5);
            clipper->setAttribute ("name", "clip_level");
        }
    }

    state.setAttribute ("version", documentVersion);
}

juce::Result Setup::loadState (const juce::XmlElement& original, Domain domain)
{
    // Everything is checked on copies first; only a document that passes every check changes
    // the setup, so a refused preset never leaves it half loaded.
    juce::XmlElement state (original);

    if (state.getTagName() != "setup")
        return juce::Result::fail ("Wrong tag: \"setup\" expected, got \"" + state.getTagName() + "\" instead");

    const int version = vq::intAttribute (state, "version", 0);

    if (version <= 0)
        return juce::Result::fail ("The preset has been created with a version too old to be loaded");

    if (version >= 3)
        return juce::Result::fail ("The preset has been created with a newer version and cannot be loaded");

    if (version == 1)
        migrateFromVersion1 (state);

    const auto* effectState = findChild (state, "effect");

    if (effectState == nullptr)
        return juce::Result::fail ("The preset seems to be malformed");

    if (effect == nullptr)
        return juce::Result::fail ("The preset seems to be malformed");

    if (effectState->getStringAttribute ("id") != effect->getClassId())
        return juce::Result::fail ("This is not a preset for " + effect->getName());

    const int flags = domain == presetContent ? vq::Effect::skipPresetIndependent : 0;

    {
        std::unique_ptr<vq::Effect> trial (effect->clone());
        const auto result = trial->loadFromXml (*effectState, flags);

        if (result.failed())
            return result;
    }

    ZorsSetup::loadState (state, domain);
    setBpm ((float) vq::numberAttribute (state, "setup_bpm", 120.0));

    const auto result = effect->loadFromXml (*effectState, flags);
    jassert (result.wasOk());  // the trial load above passed with the same document

    pushAllParametersToEngine_();
    return result;
}

//==============================================================================
int Setup::getResponseCurve (int kind, float* data, int count)
{
    return publicEffect != nullptr ? publicEffect->getResponseCurve (kind, data, count) : 0;
}

float Setup::getMeterValue()
{
    return publicEffect != nullptr ? publicEffect->getMeterValue (0) : 0.0f;
}

vq::PluginSetup* createPluginSetup()
{
    return new Setup();
}
