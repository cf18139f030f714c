// Display texts of continuous parameter values, chosen by the parameter's unit text.

#include "framework/model/Parameter.h"
#include "framework/base/TextUtilities.h"

#include <cmath>
#include <cstdio>

namespace vq
{
    namespace
    {
        /** The compact number texts, with "nan" and "inf" for values that are not finite
            (the number texts themselves expect a finite value). */
        juce::String compactNumberText (bool allowKilo, bool allowMilli, float value, bool shortForm)
        {
            // NaN never compares below zero, so it gets no sign, while negative infinity becomes
            // "-inf".
            if (! std::isfinite (value))
                return juce::String (value < 0.0f ? "-" : "") + (std::isnan (value) ? "nan" : "inf");

            return shortForm ? valueToShortText (allowKilo, allowMilli, {}, "-", value)
                             : valueToText (allowKilo, allowMilli, {}, "-", value);
        }

        // Always writes exactly the given number of places, zeros included: 3 with one place gives
        // "3.0".
        juce::String decimals (float v, int places)
        {
            return juce::String (v, places);
        }

        juce::String threeDigits (float v, bool allowKilo = false, bool allowMilli = false)
        {
            return compactNumberText (allowKilo, allowMilli, v, false);
        }

        juce::String twoDigits (float v)
        {
            return compactNumberText (false, false, v, true);
        }

        /** Appends the unit, with a space when the text so far ends in a digit. */
        void appendUnit (juce::String& text, const juce::String& unit)
        {
            // The digit test keeps a prefix letter joined to its unit: "2k" and "Hz" make "2kHz",
            // while "440" makes "440 Hz".
            if (text.isNotEmpty() && juce::CharacterFunctions::isDigit (text.getLastCharacter()))
                text << ' ';

            text << unit;
        }

        juce::String signedPercent (float v)
        {
            // The sign is always written and decimals are rounded away, so 12.4 gives "+12 %". The
            // largest float has 39 digits, which fits the buffer.
            char buffer[64] = {};
            std::snprintf (buffer, sizeof (buffer), "%+.0f %%", (double) v);
            return juce::String (buffer);
        }
    }

    // Unit texts are matched exactly, case included. Many are only keys for a format and are not
    // shown themselves. v supplies the number; n matters only to the Q units, where its exact end
    // values select a word.
    juce::String continuousValueText (const juce::String& unit, float v, float n, bool withUnit)
    {
        if (unit == "Hz")
        {
            // The kilo prefix is tied to the unit, so a bare number stays in plain hertz.
            auto text = threeDigits (v, withUnit, false);

            if (withUnit)
                appendUnit (text, unit);

            return text;
        }

        if (unit == "s")
        {
            auto text = threeDigits (v, false, withUnit);

            if (withUnit)
                appendUnit (text, unit);

            return text;
        }

        if (unit == "Qs")
            return n == 0.0f ? juce::String ("Shelf") : decimals (v, 2);

        if (unit == "Qxl")
            return n == 0.0f ? juce::String ("L-Shelf") : (n == 1.0f ? juce::String ("HPF") : decimals (v, 2));

        if (unit == "Qxh")
            return n == 0.0f ? juce::String ("H-Shelf") : (n == 1.0f ? juce::String ("LPF") : decimals (v, 2));

        // From -1000 down the value counts as silence and gets a word without a unit. Above that,
        // the unit key only sets the precision, and " dB" is appended literally because keys such
        // as "dB-off" must not appear.
        if (unit == "dB" || unit == "dB-off" || unit == "dB-2digit" || unit == "dB-3digit")
        {
            if (v <= -1000.0f)
                return unit == "dB-off" ? "Off" : "-oo";

            juce::String text;

            if (unit == "dB-3digit")
                text = threeDigits (v);
            else if (unit == "dB-2digit")
                text = twoDigits (v);
            else
                text = decimals (v, 1);

            if (withUnit)
                text << " dB";

            return text;
        }

        if (unit == "dB-clip")
        {
            // Zero itself is still a level: 0 gives "0.0 dB" and only values above it give "Off".
            if (v > 0.0f)
                return "Off";

            auto text = decimals (v, 1);

            if (withUnit)
                text << " dB";

            return text;
        }

        // Only an exact zero is "Original"; 0.3 rounds to "+0 %".
        if (unit == "+%")
            return v != 0.0f ? signedPercent (v) : juce::String ("Original");

        if (unit == "%LR")
        {
            const auto t = threeDigits (std::abs (v));

            if (! withUnit)
                return t;

            // The sign becomes a letter, since the number was made from the absolute value. NaN
            // fails all three comparisons and falls through to the plain text.
            if (v < 0.0f)  return "L " + t;
            if (v > 0.0f)  return "R " + t;
            if (v == 0.0f) return "0";
            return t;
        }

        if (unit == "slks-ratio")
            return v > 10.0f ? juce::String ("Limit") : decimals (v, 1) + ":1";

        if (unit == "ratio-limit")
        {
            if (v < 20.0f)
                return decimals (v, 1) + ":1";

            if (v < 21.0f)
                return "Limit";

            // From 21 up the ratio turns negative and shrinks in size: 21 gives 1 / -0.03,
            // "-33.3:1", and 30 gives "-3.3:1". The divisor cannot reach zero because v - 20 is at
            // least 1.
            if (v >= 21.0f)
                return decimals (1.0f / ((v - 20.0f) * -0.03f), 1) + ":1";

            return decimals (v, 1) + ":1";
        }

        if (unit == "volts")
        {
            auto text = decimals (v, 1);

            if (withUnit)
                text << " V";

            return text;
        }

        // Any other unit text is shown as it stands, after the compact number without prefixes.
        auto text = threeDigits (v);

        if (withUnit && unit.isNotEmpty())
            appendUnit (text, unit);

        return text;
    }
}
