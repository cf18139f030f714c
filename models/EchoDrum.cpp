/*
 * Simulates one drum echo channel in blocks of 32 samples. The caller's feedback block and the
 * input form the record signal, which is filtered, given hiss, saturated and written to the delay
 * line; four heads then read it back. Their sum replaces work, and the recirculating heads refill
 * feedback, so the caller must keep that block unchanged until the next call. Gains and head times
 * move gradually from block to block, while masks and selector mode take effect at once.
 */
#include "models/EchoDrum.h"

#include "models/EchoSupport.h"
#include "models/TapeNoiseLoop.h"

#include <algorithm>
#include <iterator>
#include <cmath>

const float EchoDrum::headGains[headCount] = { 0.95f, 0.97f, 1.02f, 1.0f };

// Indexed by a four-bit head mask and falling with the number of heads set: up to one gives 1, two
// 0.55, three 0.4, four 0.3. Mask 11, heads 0, 1 and 3, gives 0.4.
const float EchoDrum::headMixGains[16] = {
    1.0f, 1.0f, 1.0f, 0.55f, 1.0f, 0.55f, 0.55f, 0.4f,
    1.0f, 0.55f, 0.55f, 0.4f, 0.55f, 0.4f, 0.4f, 0.3f,
};

namespace
{
    constexpr float headDepths[EchoDrum::headCount] = { 0.006f, 0.0045f, 0.0038f, 0.003f };
    constexpr float initialHeadTimes[EchoDrum::headCount] = { 0.0f, 0.075f, 0.15f, 0.225f };
}

EchoDrum::EchoDrum()
    : drum (std::make_unique<DelayItem> (0x40000))
{
    // Set before reset below, which rests the smoothers at slewTime.
    for (int i = 0; i < headCount; ++i)
        heads[i].slewTime = heads[i].baseTime = initialHeadTimes[i];

    saturation.setup (1, 0.85f, -0.8f, 0.5f, -0.35f);
    meter.setMode (1);
    meter.inputGain = 0.19952623f;
    meter.setCeilingDb (0.0f);

    wow1.setup (3, wow1.frequency, wow1.shape);
    wow2.setup (3, wow2.frequency, wow2.shape);
    wow1.tick();
    wow2.tick();

    prepare (44100.0f);
    reset();
}

void EchoDrum::prepare (float rate) noexcept
{
    sampleRate = rate;
    feedbackFilter.sampleRate = rate;
    recordHighPass.sampleRate = preEmphasis.sampleRate = deEmphasis.sampleRate = playbackHighPass.sampleRate = rate;
    meter.setSampleRate (rate);

    // Oscillators and time smoothers advance once per block, so their rate is a 32nd of the sample
    // rate, 1378.125 Hz at 44100.
    const float blockRate = rate / 32.0f;
    for (auto* lfo : { &wow1, &wow2 })
    {
        lfo->tickRate = blockRate;
        lfo->tickPeriod = 32.0f / rate;
        lfo->setup (lfo->waveform, lfo->frequency, lfo->shape);
    }

    // 14450.9/(s + 14450.9) times (0.5 s + 3141.5)/(s + 3141.5).
    feedbackFilter.setFirstOrderPair (0.0f, 14450.9f, 1.0f, 14450.9f, 0.5f, 3141.5f, 1.0f, 3141.5f);
    recordHighPass.setHighPass (132.0f);
    playbackHighPass.setHighPass (170.0f);
    // The two shelf gains multiply to 1: highs enter the saturation doubled and are halved again
    // after it.
    preEmphasis.setHighShelf (3000.0f, 2.0f);
    deEmphasis.setHighShelf (3000.0f, 0.5f);

    for (auto& head : heads)
    {
        head.smoother.sampleRate = blockRate;
        head.smoother.setLowPass (2.0f);
    }

    blockPeriod = 32.0f / rate;
    // Below 5512.5 Hz the hiss would need more source samples per block than the buffer holds;
    // no host runs there, and the hiss then plays slower instead.
    noiseResampler.step = std::min (44100.0f / rate, 8.0f);
    // At exactly 44100 Hz each block then takes 32 source samples with no fraction; at 48000 the
    // step is 0.91875, or 29.4 per block on average.
    if (noiseResampler.step == 1.0f)
        noiseResampler.phase = 0.0f;
}

void EchoDrum::reset() noexcept
{
    feedbackFilter.clearState();
    recordHighPass.clearState();
    preEmphasis.clearState();
    deEmphasis.clearState();
    playbackHighPass.clearState();
    std::fill (std::begin (upState), std::end (upState), 0.0f);
    std::fill (std::begin (downState), std::end (downState), 0.0f);
    meter.reset();
    drum->clear();

    for (auto* lfo : { &wow1, &wow2 })
    {
        lfo->phase = 0;
        lfo->tick();
    }

    // Rests at slewTime, not baseTime, so a glide under way goes on from where it was. The startup
    // countdown and the processed flag are not restarted either.
    for (auto& head : heads)
        echomodel::restSectionAt (head.smoother, head.slewTime);

    noiseResampler.phase = 0.0f;
    std::fill (std::begin (noiseResampler.history), std::end (noiseResampler.history), 0.0f);
    std::fill (std::begin (noiseSource), std::end (noiseSource), 0.0f);
}

void EchoDrum::setBaseTime (int head, float seconds) noexcept
{
    // head is not checked and must be 0 to 3.
    auto& h = heads[head];
    h.baseTime = seconds;
    if (! processed)
    {
        h.slewTime = seconds;
        echomodel::restSectionAt (h.smoother, seconds);
    }
}

void EchoDrum::setWowFrequencies (float hz1, float hz2) noexcept
{
    wow1.setup (wow1.waveform, hz1, wow1.shape);
    wow2.setup (wow2.waveform, hz2, wow2.shape);
}

void EchoDrum::addNoise_ (SampleBlock& work, SampleBlock& scratch) noexcept
{
    const std::int16_t* loop = tapeNoiseLoop::samples();
    // The phase carries the fraction between blocks, so the count varies by one where the step
    // needs it. The limit keeps the loop inside noiseSource.
    const int n = std::min ((int) (noiseResampler.step * 32.0f + noiseResampler.phase), maxNoiseSource);
    const float scale = noiseLevel * (1.0f / 32768.0f);
    for (int i = 0; i < n; ++i)
    {
        // New samples start at index 4; the loop leaves the four entries before them alone.
        noiseSource[4 + i] = (float) loop[noisePosition] * scale;
        if (++noisePosition > tapeNoiseLoop::loopLength - 1)
            noisePosition = 0;
    }
    noiseResampler.consumed = n;
    noiseResampler.processBlock (scratch.data, noiseSource, 32);
    blockAccumulate (work.data, scratch.data);
}

void EchoDrum::process (SampleBlock& work, const SampleBlock& input, SampleBlock& feedback, bool active,
                        float wowOverride1, float wowOverride2) noexcept
{
    processed = true;

    // Record signal: the recirculated heads and the input.
    if (startupCountdown > 0)
    {
        startupCountdown -= 32;
        work.fill (0);
    }
    else
    {
        const float fb = echomodel::glide (feedbackAmount, feedbackTarget);
        // The added 0.1 keeps some feedback at a setting of 0. With fb = 0.5 the factor is 0.9
        // when active and 0.3 when not.
        blockCopyScaled (work.data, feedback.data, (fb + 0.1f) * (active ? 1.5f : 0.5f));
        feedbackFilter.processBlock (work.data);
        const float gain = echomodel::glide (inputGain, inputGainTarget);
        blockAccumulateScaled (work.data, input.data, gain);
    }

    recordHighPass.processBlock (work.data);
    // Metered ahead of the hiss and the saturation, so neither shows in the reading.
    meter.processBlock (work.data);

    if (active)
        addNoise_ (work, feedback);  // the feedback block is free until the heads refill it

    preEmphasis.processBlock (work.data);

    // Tape saturation at twice the rate.
    firUpsample2x (upState, oversampled, work.data, 32);
    saturation.process (oversampled, 64);
    // Adds even and odd terms: 0.5 becomes about 0.573 and -0.5 about -0.447. The offset this
    // leaves is taken out by the playback high-pass.
    for (float& x : oversampled)
        x = x + 2.0f * x * x * (0.125f + 0.04f * x + 0.005f * x * x);
    halfBandDownsample2x (downState, work.data, oversampled);

    playbackHighPass.processBlock (work.data);
    deEmphasis.processBlock (work.data);

    // Which heads sound and which recirculate.
    int outputSet = playMask, feedbackSet = 0;
    // Mode 1 sounds the play mask and recirculates the record mask, mode 2 sounds all four heads,
    // and other modes recirculate nothing.
    if (selectorMode == 1)
        feedbackSet = recordMask;
    else if (selectorMode == 2)
    {
        outputSet = 15;
        feedbackSet = recordMask;
    }
    // Four bits at most, so feedbackSet stays a valid index into headMixGains.
    outputSet &= 15;
    feedbackSet &= 15;
    const float w = headMixGains[feedbackSet];

    // The drum takes the record signal before work is cleared to collect the heads.
    drum->writeBlock (work.data);
    work.fill (0);
    feedback.fill (0);

    // Wow.
    wowValue1 = wow1.tick();
    wowValue2 = wow2.tick();
    const float b = wowOverride1 > -1000.0f ? wowOverride1 : wowValue1;
    const float c = wowOverride2 > -1000.0f ? wowOverride2 : wowValue2;
    // The parabola maps 0 to 0, 1 to 0.75 and -1 to -0.25, so the delay stretches further than it
    // shrinks.
    const float f0 = (0.5f * c + 0.5f) * (0.5f * c + 0.5f) - 0.25f;
    const float f1 = (0.5f * b + 0.5f) * (0.5f * b + 0.5f) - 0.25f;

    for (int i = 0; i < headCount; ++i)
    {
        auto& h = heads[i];
        const float target = h.baseTime * (1.0f + wowDepth * (headDepths[i] * f0 + 0.01f * f1));
        // The delay may grow by one block's duration per block, where the read point stands still,
        // and shrink by three, where it moves at four times normal speed.
        if (target > h.slewTime + blockPeriod)
            h.slewTime = h.slewTime + blockPeriod;
        else if (target < h.slewTime - 3.0f * blockPeriod)
            h.slewTime = h.slewTime - 3.0f * blockPeriod;
        else
            h.slewTime = target;
        // Ticked before the skip below, so a silent head's time stays current for when it is
        // switched in.
        const float t = echomodel::tickSection (h.smoother, h.slewTime);

        const int bit = 1 << i;
        const bool sounds = (outputSet & bit) != 0, recirculates = (feedbackSet & bit) != 0;
        if (! sounds && ! recirculates)
            continue;
        // The smoothed time becomes samples, 0.15 s being 6615 at 44100 Hz, and the returned
        // position is where this head's next read starts.
        h.readDelay = drum->readBlockCubic (tap.data, h.readDelay, t * sampleRate, headGains[i]);
        if (sounds)
            blockAccumulate (work.data, tap.data);
        if (recirculates)
            blockAccumulateScaled (feedback.data, tap.data, w);
    }
}
