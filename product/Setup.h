#pragma once

#include "product/ZorsSetup.h"

class MeterCalibrationCarer;
class TPublicEffectDiscretePreferenceActuator;

/** The product's setup: the program equaliser effect "WQ_ZOR_TVX" run by its model, with the
    oversampling and meter-calibration preferences bound to the model, and the setup document
    (version 2) with its checks and the migration of version-1 documents. */
class Setup : public ZorsSetup
{
public:
    /** The version written into every document. */
    static constexpr int documentVersion = 2;

    /** Model parameters driven by preferences rather than by the catalogue. */
    static constexpr int oversamplingModelParameter = 24;
    static constexpr int calibrationModelParameter = 25;

    /** Builds the chain, prepared for stereo at 44100 Hz and 120 BPM, with every parameter's
        default pushed to the model. */
    Setup();
    ~Setup() override;

    vq::Parameter* getParameter (const vq::ParamHandle& handle) override;

    /** Parameters whose id starts with "link_" belong to the panel and never reach the model. */
    void applyParameterToEngine (const vq::ParamHandle& handle) override;

    juce::XmlElement* saveState() override;

    /** Reads a setup document. A document that is refused leaves this setup exactly as it
        was: everything is checked before anything is changed. */
    juce::Result loadState (const juce::XmlElement& state, Domain domain) override;

    /** The model's response query (kind 3: frequency to position, 5: position to frequency,
        6: magnitude curve in dB). */
    int getResponseCurve (int kind, float* data, int count);

    /** The clip meter (0 … 1). */
    float getMeterValue();

    /** Rewrites a version-1 document as version 2 in place: the old "clipper" switch becomes
        "clip_level" (off: 1.0, which reads "Off"; on: -0.5 dB). */
    static void migrateFromVersion1 (juce::XmlElement& state);

private:
    void pushAllParametersToEngine_();

    std::unique_ptr<TPublicEffectDiscretePreferenceActuator> oversampling;
    std::unique_ptr<MeterCalibrationCarer> calibration;
};

/** The product's setup factory; the caller owns the result. */
vq::PluginSetup* createPluginSetup();
