/*
 * Maps one set of equaliser controls to filter coefficients that differ by model, and runs the
 * resulting six sections in series on one or two channels. The static design functions write only
 * into the sections they are given. apply stores the settings, designs the left channel and copies
 * its coefficients to the right, whereas process only filters and scales. A section needs its rate
 * before it is designed, which design takes care of; a direct caller of the single band functions
 * has to do it first.
 */
#include "models/VocalEqualiser.h"

#include "dsp/SectionCoefficients.h"
#include "models/VocalChainSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** The mid and high bands' bandwidth by frequency. */
    float widthFor (float f) noexcept
    {
        // The three pieces meet without a jump: 0.2 up to 350 Hz, rising to 0.3 at 4800 Hz, then
        // proportional to f, which gives 1.0 at 16 kHz.
        if (f < 350.0f)
            return 0.2f;
        if (f < 4800.0f)
            return 0.2f + 0.1f * (f - 350.0f) / 4450.0f;
        return 6.25e-5f * f;
    }
}

// Designs the pair that runs ahead of the bands and depends on the model alone, not on the gain or
// frequency controls.
void VocalEqualiser::designColour (Sections& into, int model, float fs) noexcept
{
    auto& first = into.colourFirst;
    auto& colour = into.colour;
    switch (model)
    {
        case 2:
            first.setLowShelf (100.0f, 0.97f);
            colour.setHighShelfCorrected (fs, -1.0f, 8000.0f, 0.6f, 0.6f);
            break;
        case 3:
        case 4:
            first.setHighPass (12.0f);
            colour.setPeak (-0.5f, 1800.0f, 0.4f);
            break;
        case 5:
            first.setHighPass (9.0f);
            colour.setLowShelf (0.4f, 80.0f, 0.5f, 0.5f);
            break;
        // Here the pair is no slight tint: two high-passes in a row remove the range below about
        // 300 Hz.
        case 6:
            first.setHighPass (300.0f);
            colour.setHighPass (250.0f, 1.42f);
            break;
        default:
            first.setHighPass (12.0f);
            colour.setPeakCorrected (fs, 0.5f, 8000.0f, 0.4f);
            break;
    }
}

void VocalEqualiser::designLow (BiquadSection& low, const Settings& s, float) noexcept
{
    const float g = s.lowGain, a = std::fabs (g), f = s.lowFreq;
    switch (s.model)
    {
        // The width grows with the gain and meets its limit smoothly: 0.72727 * 0.55 + 1.6 = 2.0.
        case 1: low.setPeak (16.0f * g, f, a > 0.55f ? 2.0f : 0.72727f * a + 1.6f); break;
        case 2:
        {
            // A passive network: C across the two legs, Rc cuts and Rb boosts.
            const double C = 4.7e-6 / f;
            // Both legs rest at 1 Mohm, where the network is almost flat. A positive gain lowers
            // Rc and a negative one Rb: g = 1 gives 13000 / 1.3 - 2800 = 7200 ohm.
            double Rc = 1e6, Rb = 1e6;
            if (g > 0.0f)
                Rc = (37000.0 - 24000.0 * g) / (g + 0.3) - 2800.0;
            else if (g < 0.0f)
                Rb = (37000.0 - 24000.0 * a) / (a + 0.3) - 2800.0;
            // Each power of s comes with the same power of C, so f shifts the curve without
            // changing its shape. The last terms set the gain at 0 Hz: with Rc = 7200 and Rb = 1e6
            // it is about 11.4, or 21 dB.
            const double X = 164000.0 * C * Rb * Rc;
            const double Y = 6.724e9 * C * C * Rb * Rc;
            low.setAnalogBilinear (Y, 6.724e9 * C * Rb + X, 82000.0 * Rb + Rc * Rb,
                                   1.47928e12 * C * C * Rc + Y, 6.76008e9 * C * Rc + X, 82220.0 * Rc + Rc * Rb);
            break;
        }
        case 3:
            low.setLowShelf (16.0f * g, (1.0f - 0.35f * a) * f, (0.3f * a + 1.0f) * 0.51f, (1.0f - 0.4f * a) * 0.51f);
            break;
        case 4: low.setPeak (14.0f * g, f, 0.7f * a + 0.9f); break;
        case 5:
            // The corner closes in on f as the gain grows: about 4.4 * f near zero gain and 0.98 *
            // f at full gain.
            low.setDualShelf (1.1f * f * std::pow (10.0f, (12.0f - 13.0f * a) / 20.0f), vocal::dbToGain (13.0f * g),
                              14000.0f, 0.97f);
            break;
        // The low band becomes a high-pass whose corner follows f slowly: 100 Hz gives about 377
        // Hz. The gain only shapes the corner, with a second argument between 1 at g = -1 and 1/3
        // at g = 1.
        case 6: low.setHighPass (15.0f * std::pow (f, 0.7f), 1.0f / (g + 2.0f)); break;
        default:
            low.setLowShelf (14.5f * g, (0.43f * a + 1.0f) * f, 0.51f - 0.07f * a, 0.51f - 0.07f * a);
            break;
    }
}

void VocalEqualiser::designMid (BiquadSection& mid, const Settings& s, float fs) noexcept
{
    const float g = s.midGain, a = std::fabs (g), f = s.midFreq;
    switch (s.model)
    {
        case 2: mid.setPeakCorrected (fs, 14.0f * g, f, 0.26f * a + 0.46f); break;
        case 3:
        // Full gain triples the width and half gain multiplies it by 1.5.
        case 4: mid.setPeakCorrected (fs, 14.0f * g, f, (2.0f * a * a + 1.0f) * widthFor (f)); break;
        case 5: mid.setPeakCorrected (fs, 13.0f * g, f, 0.92f * std::pow (a, 1.3f) + 0.21f); break;
        case 6: mid.setPeak (15.0f * g, f, 0.8f); break;
        // 9.4574 is the fourth root of 8000, so the factor is 1 at 8000 Hz and 2 at 500 Hz: lower
        // centres get a larger width value.
        default: mid.setPeakCorrected (fs, 16.0f * g, f, 9.4574f / std::pow (f, 0.25f) * (0.31f * a + 0.49f)); break;
    }
}

void VocalEqualiser::designHigh (BiquadSection& high, const Settings& s, float fs) noexcept
{
    const float g = s.highGain, a = std::fabs (g), f = s.highFreq;
    switch (s.model)
    {
        case 1: high.setPeakCorrected (fs, 16.0f * g, f, 9.4574f / std::pow (f, 0.25f) * (0.31f * a + 0.49f)); break;
        case 2:
            // Cut and boost use different shapes. A cut is a shelf whose corner drops to 0.4 * f
            // at g = -1; a boost is a peak whose centre moves from 2 * f down to 1.2 * f at g = 1.
            if (g < 0.0f)
                high.setDualShelf (400.0f, 0.98f, std::pow (2.5f, g) * f, vocal::dbToGain (14.0f * g));
            else
                high.setPeakCorrected (fs, 14.0f * g, 2.0f * f * std::pow (0.6f, g), 0.22f * g + 0.21f);
            break;
        case 3:
        {
            const float b = 8000.0f / (f + 8000.0f);
            high.setHighShelfCorrected (fs, 16.0f * g, (1.18f * a + 1.0f) * 0.08f * f, (0.3f * a + 1.0f) * b, (1.0f - 0.55f * a) * b);
            break;
        }
        // The cap takes effect from 12 kHz, where widthFor reaches 0.75.
        case 4: high.setPeakCorrected (fs, 13.0f * g, f, (2.0f * a * a + 1.0f) * std::min (0.75f, widthFor (f))); break;
        case 5:
            high.setDualShelf (1200.0f, 0.98f, f / (1.2f * std::pow (10.0f, (12.0f - 13.0f * a) / 20.0f)), vocal::dbToGain (13.0f * g));
            break;
        // Counterpart of the low band's high-pass: the two leave a pass band between them, and
        // 4000 Hz gives a corner of about 1330 Hz.
        case 6: high.setLowPass (4.0f * std::pow (f, 0.7f), 1.0f / (g + 2.0f)); break;
        default: high.setHighShelfCorrected (fs, 16.0f * g, 0.5f * f, 0.5f, 0.5f); break;
    }
}

void VocalEqualiser::designLowCut (BiquadSection& lowCut, const Settings& s, float) noexcept
{
    const float f = s.lowCutFreq;
    // Model 6 ignores the switch, since its low band is already a high-pass. Unity coefficients
    // let process run the section without a test.
    if (! s.lowCutOn || s.model == 6)
    {
        setUnity (lowCut);
        return;
    }
    switch (s.model)
    {
        case 0:
        case 1: lowCut.setHighPass (0.96f * f, 1.7f); break;
        case 2: lowCut.setHighPass (1.1f * f, 2.2f); break;
        case 3:
        case 4: lowCut.setHighPass (f, 1.4f); break;
        default: lowCut.setHighPass (f, 1.7f); break;
    }
}

void VocalEqualiser::design (Sections& into, const Settings& s, float fs) noexcept
{
    // Several designs take no rate argument and use the section's own, so this has to come before
    // the design calls.
    into.colourFirst.sampleRate = fs;
    for (auto* b : { &into.colour, &into.low, &into.mid, &into.high, &into.lowCut })
        b->sampleRate = fs;
    designColour (into, s.model, fs);
    designLow (into.low, s, fs);
    designMid (into.mid, s, fs);
    designHigh (into.high, s, fs);
    designLowCut (into.lowCut, s, fs);
}

float VocalEqualiser::curveMagnitude (const Sections& s, float f) noexcept
{
    return s.low.getMagnitudeAt (f) * s.mid.getMagnitudeAt (f) * s.high.getMagnitudeAt (f) * s.lowCut.getMagnitudeAt (f);
}

void VocalEqualiser::prepare (float rate) noexcept
{
    sampleRate = rate;
    // Designs again from the stored settings, since the old coefficients belong to the old rate.
    apply (settings);
}

void VocalEqualiser::reset() noexcept
{
    for (auto* s : { &left, &right })
    {
        s->colourFirst.clearState();
        for (auto* b : { &s->colour, &s->low, &s->mid, &s->high, &s->lowCut })
            b->clearState();
    }
    level.snap();
}

void VocalEqualiser::apply (const Settings& s) noexcept
{
    // prepare passes the member itself, so this can be a self-assignment, which is harmless for
    // this plain struct.
    settings = s;
    design (left, settings, sampleRate);
    copyRight_();
}

void VocalEqualiser::copyRight_() noexcept
{
    copyCoefficientsAndRate (right.colourFirst, left.colourFirst);
    copyCoefficientsAndRate (right.colour, left.colour);
    copyCoefficientsAndRate (right.low, left.low);
    copyCoefficientsAndRate (right.mid, left.mid);
    copyCoefficientsAndRate (right.high, left.high);
    copyCoefficientsAndRate (right.lowCut, left.lowCut);
}

// Runs the sections in series; channels beyond the second are left untouched.
void VocalEqualiser::process (SampleBlock* io, int channels) noexcept
{
    // Stepped once ahead of the loop, so both channels get the same gain and the smoothing speed
    // does not depend on the channel count.
    const float g = level.step();
    for (int c = 0; c < std::min (channels, 2); ++c)
    {
        Sections& s = c == 0 ? left : right;
        float* x = io[c].data;
        s.colourFirst.processBlock (x);
        s.colour.processBlock (x);
        s.low.processBlock (x);
        s.mid.processBlock (x);
        s.high.processBlock (x);
        s.lowCut.processBlock (x);
        blockScale (x, g);
    }
}
