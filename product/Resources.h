#pragma once

#include "framework/model/PreferencesSet.h"
#include "product/ZorsResources.h"

class TPublicEffect;

/** The product's resources: the skin archive "box_main.bin", the oversampling and meter
    calibration preferences and the product's catalogue. */
class Resources : public ZorsResources
{
public:
    /** The product's preference ids. */
    enum ProductPreference
    {
        oversamplingEnabledId = 1,
        meterCalibrationId = 2
    };

    /** The name of the skin archive in the shared data folder. */
    static constexpr const char* skinArchiveName = "box_main.bin";

    /** The framework defaults with free-length banks and the user database restored from the
        factory one when it is missing or empty. */
    static Settings makeSettings();

    Resources();

protected:
    bool loadGraphicResources (vq::StuffRepository& repository) override;
    void declarePreferences (vq::PreferencesSet& set) override;
    vq::PluginCatalog* createCatalog() override;
};

/** The product's resources factory: new, initialised resources, or null when they could not be
    initialised (the reason is left in vq::PluginResources::getInitialisationError()). */
vq::PluginResources* createPluginResources();

/** Keeps the meter-calibration preference and the model's calibration parameter in step. The
    preference holds thousandths of a dB offset by one million (986000 is -14 dB). */
class MeterCalibrationCarer : public vq::PreferencesSet::SinglePreferenceCarer
{
public:
    /** The effect is not owned and must outlive the carer. */
    MeterCalibrationCarer (vq::PreferencesSet& set, int preferenceId, TPublicEffect* effect, int parameterIndex);

    void applyPreference() override;

    /** The stored form of a calibration in dB. */
    static int toPreferenceValue (float db);

    /** The calibration in dB of a stored value. */
    static float toDecibels (int preferenceValue);

private:
    TPublicEffect* effect;
    int parameterIndex;
};
