/*
 * Convolves audio blocks with impulse responses and crossfades from one response to the next.
 * Building happens away from the audio path: each channel's response is brought to the processing
 * rate, given a partition plan and loaded. Installed pairs then move from queued to pending to
 * current as fades finish, and process runs the current pair, plus the pending one during a fade.
 * Replaced convolvers go to the retired list, which passes ownership to whoever frees them.
 * Pointers are cleared when they change slot, so one convolver is not freed twice.
 */
#include "dsp/ConvolutionEngine.h"

#include "dsp/HalfBandFilters.h"
#include "dsp/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    struct Plan
    {
        int segments;
        int growth[3];
    };

    /** The partition plan by (resampled) IR length. */
    Plan planFor (int length) noexcept
    {
        // Two seconds at 48000 Hz is 96000 samples, which selects three segments with growth 8 and
        // 8. growth has one entry fewer than segments, and the unused ones are zero.
        if (length <= 1536)   return { 2, { 4 } };
        if (length <= 12288)  return { 2, { 8 } };
        if (length <= 24576)  return { 2, { 16 } };
        if (length <= 98304)  return { 3, { 8, 8 } };
        if (length <= 196608) return { 3, { 8, 16 } };
        if (length <= 393216) return { 3, { 16, 16 } };
        return { 4, { 8, 16, 8 } };
    }

    // First-order all-pass with a single state: y[n] = a·x[n] + x[n-1] - a·y[n-1]. The state must
    // be updated from the new y.
    inline float allPass (float a, float x, float& s) noexcept
    {
        const float y = a * x + s;
        s = x - a * y;
        return y;
    }
}

//==============================================================================
void ChannelConvolver::setImpulseResponse (const float* ir, int length, float engineRate, float irSampleRate)
{
    // An engine at 96000 Hz convolves at 48000 Hz; one at 44100 Hz keeps its own rate.
    rateDivisor = engineRate > 48000.0f ? 2 : 1;
    const float effectiveRate = engineRate / static_cast<float> (rateDivisor);

    std::vector<float> resampled;
    const float* source = ir;
    int sourceLength = length;
    if (std::abs (effectiveRate - irSampleRate) > 1.0f)
    {
        sourceLength = static_cast<int> (static_cast<float> (length) * effectiveRate / irSampleRate);
        // Leaves one zero before the response and three after it in the resampler's input.
        std::vector<float> padded (static_cast<std::size_t> (length) + 4, 0.0f);
        std::copy (ir, ir + length, padded.begin() + 1);
        resampled.assign (static_cast<std::size_t> (std::max (sourceLength, 1)), 0.0f);
        Resampler resampler;
        resampler.step = irSampleRate / effectiveRate;
        resampler.phase = 0.0f;
        resampler.processBuffer (resampled.data(), padded.data(), sourceLength);
        // source now points into resampled, which is declared outside this block so that it lives
        // until the response is loaded.
        source = resampled.data();
    }

    convolvedLength = sourceLength;
    const int block = sampleBlockSize / rateDivisor;
    const Plan plan = planFor (sourceLength);
    convolution.setupPlan (block, plan.segments, plan.growth, sourceLength, block);
    convolution.loadImpulseResponse (source);
    clearHistory();
}

void ChannelConvolver::clearHistory() noexcept
{
    convolution.clearHistory();
    std::fill (std::begin (decimatorStates), std::end (decimatorStates), 0.0f);
    previousOdd = 0.0f;
    std::fill (std::begin (upsamplerState), std::end (upsamplerState), 0.0f);
}

void ChannelConvolver::decimate_ (float* out, const float* in) noexcept ZOR_NONBLOCKING
{
    for (int i = 0; i < sampleBlockSize / 2; ++i)
    {
        float even = in[2 * i];
        even = allPass (0.07472298f, even, decimatorStates[0]);
        even = allPass (0.48801798f, even, decimatorStates[1]);
        even = allPass (0.89916646f, even, decimatorStates[2]);
        float odd = in[2 * i + 1];
        odd = allPass (0.26194635f, odd, decimatorStates[3]);
        odd = allPass (0.702383f, odd, decimatorStates[4]);
        // previousOdd delays the odd branch by one output sample. An all-pass has gain 1 at DC, so
        // the factor 0.5 makes a settled constant input come out at its own level.
        out[i] = 0.5f * (even + previousOdd);
        previousOdd = odd;
    }
}

void ChannelConvolver::process (SampleBlock& out, const SampleBlock& in) noexcept ZOR_NONBLOCKING
{
    const int n = convolution.getNumSegments();
    if (rateDivisor == 1)
    {
        // Each segment takes the same input and their outputs are summed. Segment 0 writes out
        // before the later segments read in, so the two blocks must not overlap.
        convolution.segment (0).process (out.data, in.data);
        for (int i = 1; i < n; ++i)
        {
            convolution.segment (i).process (scratch.data, in.data);
            blockAccumulate (out.data, scratch.data);
        }
        return;
    }

    // Half rate: 32 -> 16 samples, the convolution on blocks of 16, then back up to 32.
    alignas (16) float low[sampleBlockSize / 2];
    alignas (16) float part[sampleBlockSize / 2];
    decimate_ (low, in.data);
    // scratch carries the running sum at this rate, which is why the later segments write to part
    // instead.
    float* sum = scratch.data;
    convolution.segment (0).process (sum, low);
    for (int i = 1; i < n; ++i)
    {
        convolution.segment (i).process (part, low);
        for (int j = 0; j < sampleBlockSize / 2; ++j)
            sum[j] += part[j];
    }
    firUpsample2x (upsamplerState, out.data, sum, sampleBlockSize / 2);
}

//==============================================================================
ConvolutionEngine::~ConvolutionEngine()
{
    deleteRetired_();
    for (int c = 0; c < 2; ++c)
    {
        delete current[c];
        delete pending[c];
        delete queued[c];
    }
}

void ConvolutionEngine::updateStep_() noexcept
{
    // The share of the fade covered by one 32-sample block: at 48000 Hz and 0.2 s that is 32 /
    // 9600, so 300 blocks.
    crossfadeStep = 32.0f / (sampleRate * crossfadeTime);
}

void ConvolutionEngine::prepare (int numChannels, float newSampleRate) noexcept
{
    channels = std::clamp (numChannels, 1, 2);
    sampleRate = newSampleRate;
    updateStep_();
}

void ConvolutionEngine::setCrossfadeTime (float seconds) noexcept
{
    crossfadeTime = seconds;
    updateStep_();
}

void ConvolutionEngine::reset() noexcept
{
    if (state == Empty)
        return;
    // Covers both slots even for a mono engine, because buildPair makes two convolvers either way.
    for (int c = 0; c < 2; ++c)
    {
        if (current[c] != nullptr) current[c]->clearHistory();
        if (state == Crossfading)
        {
            if (pending[c] != nullptr) pending[c]->clearHistory();
            if (queued[c] != nullptr)  queued[c]->clearHistory();
        }
    }
}

void ConvolutionEngine::retire_ (ChannelConvolver** pair) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        // Loads empty the list and at most two fades complete between loads, so it never fills.
        if (pair[c] != nullptr && retiredCount < maxRetired)
            retired[retiredCount++] = pair[c];
        pair[c] = nullptr;
    }
}

void ConvolutionEngine::deleteRetired_() noexcept
{
    for (int i = 0; i < retiredCount; ++i)
    {
        delete retired[i];
        retired[i] = nullptr;
    }
    retiredCount = 0;
}

void ConvolutionEngine::buildPair (ChannelConvolver** pair, const float* const* channelData, int numChannels,
                                    int length, float engineRate, float irSampleRate)
{
    static const float silence[sampleBlockSize] = {};
    const float* sources[2] = { channelData[0], numChannels >= 2 ? channelData[1] : channelData[0] };
    // A response shorter than one block is replaced by a block of silence, so the pair then
    // outputs silence.
    if (length < sampleBlockSize)
    {
        sources[0] = sources[1] = silence;
        length = sampleBlockSize;
    }

    // Null before the try, so the handler can delete both entries wherever the exception arose.
    pair[0] = pair[1] = nullptr;
    try
    {
        for (int c = 0; c < 2; ++c)
        {
            pair[c] = new ChannelConvolver();
            pair[c]->setImpulseResponse (sources[c], length, engineRate, irSampleRate);
        }
    }
    catch (...)
    {
        delete pair[0];
        delete pair[1];
        pair[0] = pair[1] = nullptr;
        throw;
    }
}

// On true the engine owns the pair; on false the caller still does. With maxRetired at 8, it
// accepts while at most two convolvers are waiting.
bool ConvolutionEngine::installPair (ChannelConvolver** pair, bool instant) noexcept
{
    // The install may retire the queued pair, and the two fades it leads to one pair each.
    if (retiredCount > maxRetired - 6)
        return false;

    if (state == Empty)
    {
        current[0] = pair[0];
        current[1] = pair[1];
        state = Steady;
    }
    else if (state == Steady)
    {
        pending[0] = pair[0];
        pending[1] = pair[1];
        // Starting at 1 weights the old pair by 0 and the new one by 1, and the next process call
        // then ends the fade.
        crossfadePosition = instant ? 1.0f : 0.0f;
        state = Crossfading;
    }
    else
    {
        // instant has no effect here: the queued pair gets an ordinary fade once the running one
        // ends.
        retire_ (queued);
        queued[0] = pair[0];
        queued[1] = pair[1];
    }
    return true;
}

ChannelConvolver* ConvolutionEngine::takeRetired() noexcept
{
    if (retiredCount == 0)
        return nullptr;
    ChannelConvolver* c = retired[--retiredCount];
    retired[retiredCount] = nullptr;
    return c;
}

void ConvolutionEngine::replaceAll (ChannelConvolver** pair)
{
    deleteRetired_();
    for (int c = 0; c < 2; ++c)
    {
        delete current[c];
        delete pending[c];
        delete queued[c];
        current[c] = pair[c];
        pending[c] = queued[c] = nullptr;
    }
    crossfadePosition = 0.0f;
    state = Steady;
}

void ConvolutionEngine::loadImpulseResponse (const float* const* channelData, int length, bool instant, float irSampleRate)
{
    ChannelConvolver* pair[2];
    // Building comes first, so an exception leaves the engine as it was. The first deleteRetired_
    // makes room so that installPair cannot refuse, and the second frees a queued pair it may have
    // displaced.
    buildPair (pair, channelData, channels, length, sampleRate, irSampleRate);
    deleteRetired_();
    installPair (pair, instant);
    deleteRetired_();
}

void ConvolutionEngine::process (SampleBlock* out, const SampleBlock* in) noexcept ZOR_NONBLOCKING
{
    if (state == Empty)
    {
        for (int c = 0; c < channels; ++c)
            out[c].copyFrom (in[c]);
        return;
    }

    if (state == Steady)
    {
        for (int c = 0; c < channels; ++c)
            current[c]->process (out[c], in[c]);
        return;
    }

    // Both pairs hear the same input, with weights that add up to 1. A fade from position 0 begins
    // with one block of the old response alone.
    for (int c = 0; c < channels; ++c)
    {
        current[c]->process (out[c], in[c]);
        blockScale (out[c].data, 1.0f - crossfadePosition);
        pending[c]->process (scratch, in[c]);
        blockAccumulateScaled (out[c].data, scratch.data, crossfadePosition);
    }

    crossfadePosition += crossfadeStep;
    if (crossfadePosition >= 1.0f)
    {
        crossfadePosition = 0.0f;
        // Must come before current is overwritten, or the old pointers would be lost; deleting
        // them here would free memory on the audio thread.
        retire_ (current);
        current[0] = pending[0];
        current[1] = pending[1];
        pending[0] = pending[1] = nullptr;
        if (queued[0] != nullptr)
        {
            // The state stays Crossfading and the position is already 0, so the next fade starts
            // with the next block. The queued pair has processed nothing until then.
            pending[0] = queued[0];
            pending[1] = queued[1];
            queued[0] = queued[1] = nullptr;
        }
        else
            state = Steady;
    }
}
