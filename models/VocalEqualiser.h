#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"
#include "dsp/SmoothedGain.h"

/** The equaliser section of the vocal channel strip: a fixed colour pair per model, then a low,
    a mid and a high band and a low cut, and a level. Seven models map the same controls to
    different filter designs. Runs on one or two channels; the right sections copy the left
    coefficients and keep their own states. Audio thread only (the owner hands settings over). */
class VocalEqualiser
{
public:
    /** What the designs read. Gains are bipolar (-1 .. 1), frequencies in Hz. */
    struct Settings
    {
        int model = 0;
        float lowGain = 0.0f, midGain = 0.0f, highGain = 0.0f;
        float lowFreq = 100.0f, midFreq = 700.0f, highFreq = 4000.0f;
        float lowCutFreq = 90.0f;
        bool lowCutOn = false;
    };

    /** One channel's designed sections, in processing order. */
    struct Sections
    {
        FirstOrderSection colourFirst;
        BiquadSection colour, low, mid, high, lowCut;
    };

    /** Every section of `into` designed for the settings at rate fs (states untouched). Pure:
        any thread may design its own Sections (the response curve does). */
    static void design (Sections& into, const Settings& s, float fs) noexcept ZOR_NONBLOCKING;
    static void designColour (Sections& into, int model, float fs) noexcept ZOR_NONBLOCKING;
    static void designLow (BiquadSection& low, const Settings& s, float fs) noexcept ZOR_NONBLOCKING;
    static void designMid (BiquadSection& mid, const Settings& s, float fs) noexcept ZOR_NONBLOCKING;
    static void designHigh (BiquadSection& high, const Settings& s, float fs) noexcept ZOR_NONBLOCKING;
    static void designLowCut (BiquadSection& lowCut, const Settings& s, float fs) noexcept ZOR_NONBLOCKING;

    /** The product of the low, mid, high and low-cut magnitudes at f (the colour pair is not
        shown). */
    static float curveMagnitude (const Sections& s, float f) noexcept;

    /** Sets the rate of every section and designs them all. */
    void prepare (float rate) noexcept ZOR_NONBLOCKING;
    void reset() noexcept ZOR_NONBLOCKING;

    /** Designs again after settings changed: all of them, or only the parts named. */
    void apply (const Settings& s) noexcept ZOR_NONBLOCKING;

    void setLevel (float gain) noexcept { level.setValue (gain); }

    /** One block per channel, in place. The level steps once per call. */
    void process (SampleBlock* io, int channels) noexcept ZOR_NONBLOCKING;

    const Sections& getSections (int channel) const noexcept { return channel == 1 ? right : left; }
    const Settings& getSettings() const noexcept { return settings; }

private:
    void copyRight_() noexcept;

    float sampleRate = 44100.0f;
    Settings settings;
    Sections left, right;
    SmoothedGain level { 1.0f };
};
