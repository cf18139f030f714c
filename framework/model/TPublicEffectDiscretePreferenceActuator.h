#pragma once

#include "framework/model/PreferencesSet.h"

class TPublicEffect;

/** Binds one integer preference to one model parameter of an effect adapter: every change of
    the preference (and each refresh) sets the parameter to the preference's value. */
class TPublicEffectDiscretePreferenceActuator : public vq::PreferencesSet::SinglePreferenceCarer
{
public:
    /** The adapter is not owned and must outlive the actuator. */
    TPublicEffectDiscretePreferenceActuator (vq::PreferencesSet& set, int preferenceId, TPublicEffect* effect,
                                             int parameterIndex);

    /** Sends the stored value as a whole number; a stored value that is not a number sends
        the preference's default instead. The model clamps it into the parameter's range. */
    void applyPreference() override;

private:
    TPublicEffect* effect;
    int parameterIndex;
};
