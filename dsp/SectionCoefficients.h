#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"

// Copying a design from one section to another: the coefficients (and, where asked, the
// rate), never the filter state.

inline void copyCoefficients (BiquadSection& to, const BiquadSection& from) noexcept
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

inline void copyCoefficients (FirstOrderSection& to, const FirstOrderSection& from) noexcept
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.a1 = from.a1;
}

/** The coefficients and the rate they were designed at (which the copy's magnitude reads). */
inline void copyCoefficientsAndRate (BiquadSection& to, const BiquadSection& from) noexcept
{
    copyCoefficients (to, from);
    to.sampleRate = from.sampleRate;
}

inline void copyCoefficientsAndRate (FirstOrderSection& to, const FirstOrderSection& from) noexcept
{
    copyCoefficients (to, from);
    to.sampleRate = from.sampleRate;
}

/** b0 = 1 and every other coefficient 0: the section passes its input unchanged. */
inline void setUnity (BiquadSection& section) noexcept
{
    section.b0 = 1.0f;
    section.b1 = section.b2 = section.a1 = section.a2 = 0.0f;
}

inline void setUnity (FirstOrderSection& section) noexcept
{
    section.b0 = 1.0f;
    section.b1 = section.a1 = 0.0f;
}
