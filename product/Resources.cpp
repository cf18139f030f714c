#include "product/Resources.h"

#include "SkinArchiveDigest.h"
#include "dsp/TPublicEffect.h"
#include "framework/assets/StuffRepository.h"
#include "product/Catalog.h"

#include <cmath>

vq::PluginResources::Settings Resources::makeSettings()
{
    Settings s;
    s.setFixedPresetSlotsPerBank (0).setRestoreUserPresetDatabase (true);
    s.userDataFileNames.addArray ({ "initial.bin", "default.bin" });
    return s;
}

Resources::Resources()
    : ZorsResources (makeSettings())
{
}

bool Resources::loadGraphicResources (vq::StuffRepository& repository)
{
    const auto archive = getSharedDataFolder().getChildFile (skinArchiveName);

    if (repository.loadFromFile (archive, zor::buildconfig::skinArchiveMd5))
        return true;

    getInitialisationError() = "unable to load: " + archive.getFullPathName();
    return false;
}

void Resources::declarePreferences (vq::PreferencesSet& set)
{
    ZorsResources::declarePreferences (set);
    set.addPreference (oversamplingEnabledId, "oversamplingEnabled", 0, false);
    set.addPreference (meterCalibrationId, "meterCalibration", 986000, false);
}

vq::PluginCatalog* Resources::createCatalog()
{
    return new Catalog();
}

vq::PluginResources* createPluginResources()
{
    auto resources = std::make_unique<Resources>();

    if (! resources->initialise() || ! resources->initialisedOk())
        return nullptr;  // deleting them clears the process-wide pointer again

    resources->setTooltipsShown (true, nullptr);
    return resources.release();
}

//==============================================================================
MeterCalibrationCarer::MeterCalibrationCarer (vq::PreferencesSet& set, int preferenceId, TPublicEffect* effectToDrive,
                                              int index)
    : vq::PreferencesSet::SinglePreferenceCarer (set, preferenceId), effect (effectToDrive), parameterIndex (index)
{
}

void MeterCalibrationCarer::applyPreference()
{
    if (effect != nullptr)
        effect->setParameter (parameterIndex, 0, toDecibels (getSet().getInt (id)));
}

int MeterCalibrationCarer::toPreferenceValue (float db)
{
    // Nearest integer with ties to even (the default rounding mode), in single precision.
    return (int) std::nearbyint (db * 1000.0f) + 1000000;
}

float MeterCalibrationCarer::toDecibels (int preferenceValue)
{
    // The stored value comes from the preferences file: any int, computed without overflow.
    // The parameter clamps it to its own range.
    return (float) ((juce::int64) preferenceValue - 1000000) / 1000.0f;
}
