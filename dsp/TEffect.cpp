#include "dsp/TEffect.h"

TEffect::~TEffect()
{
    delete[] ownedArray;
}

void TEffect::prepare (int, int, float) {}

const ParameterDescriptor* TEffect::getInfo (EffectInfo&)
{
    return nullptr;
}

float TEffect::setParameter (int, int, float)
{
    return -1.0f;
}

void TEffect::reservedHook7() {}
void TEffect::reservedHook8() {}

int TEffect::getResponseCurve (int, float*, int)
{
    return 0;
}

void TEffect::reservedHook10() {}
void TEffect::setTempo (float) {}
void TEffect::reservedHook12() {}

float TEffect::getMeterValue (int)
{
    return 0.0f;
}

float TEffect::getMeterValueOfKind (int, int, int)
{
    return 0.0f;
}

void TEffect::reservedHook16() {}

void TEffect::setActive (int state)
{
    if (state == active)
        return;

    active = state;
    if (state == 1)
        reset();
}

void TEffect::setSettingA (int value)
{
    settingA = value;
}

float TEffect::reservedQuery19()
{
    return 0.0f;
}

void TEffect::reservedHook20() {}
void TEffect::reservedHook21() {}
void TEffect::decayMeters (int) {}

void TEffect::setSettingB (int value)
{
    settingB = value;
}
