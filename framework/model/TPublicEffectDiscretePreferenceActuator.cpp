/*
 * Pushes one stored preference into an effect parameter: a change of the bound id leads through
 * refresh to applyPreference, which skips a null effect and otherwise sends the integer as a
 * float.
 */
#include "framework/model/TPublicEffectDiscretePreferenceActuator.h"

#include "dsp/TPublicEffect.h"

TPublicEffectDiscretePreferenceActuator::TPublicEffectDiscretePreferenceActuator (vq::PreferencesSet& s, int preferenceId,
                                                                                  TPublicEffect* e, int index)
    : SinglePreferenceCarer (s, preferenceId), effect (e), parameterIndex (index)
{
}

void TPublicEffectDiscretePreferenceActuator::applyPreference()
{
    if (effect != nullptr)
        effect->setParameter (parameterIndex, 0, (float) set->getInt (id));
}
