/*
 * Convolves the input with a decoded impulse response and mixes the delayed, tone-shaped result
 * back under the dry signal. A load travels from decode_ through build_ and post_ into the atomic
 * slot, service moves it into the engine, and used convolvers come back through two rings that
 * collect_ empties. The full decoded response is kept, so a new time factor or sample rate needs
 * only another build. Each pointer has one owner at a time, and the exchanges and ring pushes are
 * the points where it changes hands.
 */
#include "models/VocalSpace.h"

#include "dsp/ImpulseResponseCodec.h"
#include "dsp/ImpulseResponseStore.h"
#include "dsp/SectionCoefficients.h"
#include "models/VocalChainSupport.h"

#include <algorithm>
#include <cmath>

VocalSpace::VocalSpace()
{
    engine.setCrossfadeTime (0.3f);
    engine.prepare (1, 44100.0f);
    for (auto& s : toneSections)
        s.sampleRate = 44100.0f;
    designTone_();
    loadResponse (0);
    // No audio thread exists yet, so the constructor can install the first response itself. The
    // engine was prepared at 44100 Hz, the initial loadRate, which makes the load pass the rate
    // test in service.
    service();
}

VocalSpace::~VocalSpace()
{
    // A load still in the slot owns its convolvers, so it goes through destroy_; the rings hold
    // the rest that was handed back.
    destroy_ (incoming.exchange (nullptr));
    collect_();
}

//==============================================================================
void VocalSpace::decode_ (int newIndex)
{
    const int* encoded = storedImpulseResponse (std::clamp (newIndex, 0, impulseResponseCount - 1));
    const int length = impulseResponseSampleCount (encoded);
    // Decoding goes into local vectors that are swapped in at the end, so an exception leaves the
    // former samples and length together.
    std::vector<float> left ((std::size_t) length), right ((std::size_t) length);
    decodeImpulseResponse (left.data(), right.data(), encoded);
    decoded[0].swap (left);
    decoded[1].swap (right);
    decodedLength = length;
}

VocalSpace::Load* VocalSpace::build_ (float engineRate) const
{
    const int L = decodedLength;
    const float* sources[2] = { decoded[0].data(), decoded[1].data() };
    std::vector<float> trimmed[2];
    int length = L;

    if (index.load (std::memory_order_relaxed) >= 15)
    {
        // Long responses: keep p of them and fade out from 0.5·p² of their length.
        const float m = std::clamp (timeFactor, 0.1f, 2.0f);
        // With factor 1, p is 0.5: for L = 88200 the response keeps N = 44100 samples and fades
        // from F = 11025. With factor 2 all of it is kept and the fade starts halfway.
        const float p = 0.5f * m;
        const int N = std::min (L, (int) ((float) L * p));
        const int F = (int) ((float) L * 0.5f * p * p);
        for (int c = 0; c < 2; ++c)
        {
            trimmed[c].assign (decoded[c].begin(), decoded[c].begin() + N);
            // Rounding can make N and F equal for a very short response; the test then avoids
            // dividing by a zero D.
            if (N > F)
            {
                const int D = N - F;
                // The fade exponent is 2 for p up to 0.5 and drops to 0.5 at p = 1, so longer
                // settings hold their level for longer. The first faded sample keeps its full
                // value.
                const float q = std::min ((1.0f - p) * 3.0f + 0.5f, 2.0f);
                for (int i = 0; i < D; ++i)
                    trimmed[c][(std::size_t) (F + i)] *= std::pow ((float) (D - i) / (float) D, q);
            }
            sources[c] = trimmed[c].data();
        }
        length = N;
    }

    auto* load = new Load();
    load->rate = engineRate;
    load->length = length;
    try
    {
        ConvolutionEngine::buildPair (load->pair, sources, 2, length, engineRate, impulseResponseSampleRate);
    }
    catch (...)
    {
        delete load;
        throw;
    }
    return load;
}

void VocalSpace::post_ (Load* load) noexcept
{
    // The length is read before the exchange, because afterwards the load may already belong to
    // the audio thread.
    loadedLength.store (load->length, std::memory_order_release);
    // A load the audio thread has not taken yet is replaced: it never sounded.
    destroy_ (incoming.exchange (load, std::memory_order_acq_rel));
}

void VocalSpace::destroy_ (Load* load) noexcept
{
    if (load == nullptr)
        return;
    delete load->pair[0];
    delete load->pair[1];
    delete load;
}

// Callers other than the destructor hold the mutex, since a ring allows only one consumer. Unlike
// destroy_, this deletes a Load alone: its pair was cleared before it was retired.
void VocalSpace::collect_() noexcept
{
    while (auto* c = retiredConvolvers.pop())
        delete c;
    while (auto* l = retiredLoads.pop())
        delete l;  // its convolvers went to the engine
}

void VocalSpace::collectGarbage()
{
    const std::lock_guard<std::mutex> lock (mutex);
    collect_();
}

void VocalSpace::loadResponse (int newIndex)
{
    const std::lock_guard<std::mutex> lock (mutex);
    collect_();
    index.store (std::clamp (newIndex, 0, impulseResponseCount - 1), std::memory_order_release);
    decode_ (newIndex);
    post_ (build_ (loadRate));
}

void VocalSpace::setTimeFactor (float factor)
{
    const std::lock_guard<std::mutex> lock (mutex);
    collect_();
    const bool changed = factor != timeFactor;
    // Stored even when the current response is a short one, so the next long response is trimmed
    // by it.
    timeFactor = factor;
    if (changed && index.load (std::memory_order_relaxed) >= 15)
        post_ (build_ (loadRate));
}

void VocalSpace::prepare (int channels, float newRate)
{
    const std::lock_guard<std::mutex> lock (mutex);
    collect_();
    const bool rateChanged = newRate != loadRate;
    // loadRate belongs to the load side under the mutex; rate is the audio side's own copy, used
    // for the pre-delay.
    loadRate = newRate;
    loadChannels = std::clamp (channels, 1, 2);
    rate = newRate;
    engine.prepare (loadChannels, newRate);
    for (auto& s : toneSections)
        s.sampleRate = newRate;
    designTone_();

    if (rateChanged)
    {
        // No block runs now: a load still waiting was built for the old rate.
        destroy_ (incoming.exchange (nullptr, std::memory_order_acq_rel));
        Load* load = build_ (newRate);
        loadedLength.store (load->length, std::memory_order_release);
        engine.replaceAll (load->pair);
        // Only the shell is deleted, as the engine now holds the convolvers.
        delete load;
    }
}

//==============================================================================
void VocalSpace::reset() noexcept
{
    engine.reset();
    for (auto& d : delays)
        d.clear();
    for (auto& s : toneSections)
        s.clearState();
    amount.snap();
    level.snap();
}

void VocalSpace::setTone (float value) noexcept
{
    tone = value / 10.0f;
    designTone_();
}

// A tilt in three ranges that meet without a jump in the high shelf. t = -1 gives +6 dB low and -6
// dB high, t = 0 gives -0.1 and 0, and t = 1 gives -3 and +10.
void VocalSpace::designTone_() noexcept
{
    const float t = tone;
    float lo, hi;
    if (t < -0.35f)
    {
        const float u = -0.35f - t;
        lo = 6.0f * u / 0.65f;
        hi = -3.0f * u / 0.65f - 3.0f;
    }
    else if (t < 0.35f)
    {
        lo = -0.1f;
        hi = 3.0f * t / 0.35f;
    }
    else
    {
        const float u = t - 0.35f;
        lo = -3.0f * u / 0.65f;
        hi = 7.0f * u / 0.65f + 3.0f;
    }
    toneSections[0].setDualShelf (500.0f, vocal::dbToGain (lo), 2000.0f, vocal::dbToGain (hi));
    copyCoefficientsAndRate (toneSections[1], toneSections[0]);
}

void VocalSpace::service() noexcept
{
    // Only with room for everything this install and its fades may hand back.
    if (incoming.load (std::memory_order_relaxed) != nullptr && retiredConvolvers.room() >= 8 && retiredLoads.room() >= 2)
    {
        if (Load* load = incoming.exchange (nullptr, std::memory_order_acq_rel))
        {
            // A load built for another rate than the engine's is retired unheard. Its convolvers
            // and its shell go into separate rings, so the pair is cleared first.
            if (load->rate != engine.getSampleRate())
            {
                retiredConvolvers.push (load->pair[0]);
                retiredConvolvers.push (load->pair[1]);
                load->pair[0] = load->pair[1] = nullptr;
                retiredLoads.push (load);
            }
            else if (engine.installPair (load->pair, false))
            {
                load->pair[0] = load->pair[1] = nullptr;
                retiredLoads.push (load);
            }
            else
            {
                // No room in the engine yet: it waits for the next block (unless replaced).
                Load* expected = nullptr;
                // Put back only if the slot is still empty. If a newer load arrived in the
                // meantime, that one stays and this one is retired.
                if (! incoming.compare_exchange_strong (expected, load, std::memory_order_acq_rel))
                {
                    retiredConvolvers.push (load->pair[0]);
                    retiredConvolvers.push (load->pair[1]);
                    load->pair[0] = load->pair[1] = nullptr;
                    retiredLoads.push (load);
                }
            }
        }
    }

    // Room is checked before taking a convolver, because one taken with no place in the ring would
    // be lost. The others wait in the engine for a later call.
    while (retiredConvolvers.room() > 0)
    {
        ChannelConvolver* c = engine.takeRetired();
        if (c == nullptr)
            break;
        retiredConvolvers.push (c);
    }
}

void VocalSpace::process (SampleBlock* io, int channels) noexcept
{
    service();

    const float h = amount.step();
    const float l = level.step();
    // The dry signal stays full up to an amount of 0.6 and then falls, reaching 0.6 at an amount
    // of 1.
    const float dry = (h > 0.6f ? 1.6f - h : 1.0f) * l;
    // same and cross add up to 0.22 * h * l at any width. Width 1 gives 0.22 and 0, width 0 gives
    // 0.11 each, which is mono, and width 2 gives 0.33 and -0.11.
    const float same = (width + 1.0f) * 0.11f * h * l;
    const float cross = (1.0f - width) * 0.11f * h * l;
    const int n = std::min (channels, engine.getChannels());

    engine.process (wet, io);
    // At least 32 samples, even at depth 0; 0.02 s at 48000 Hz gives 960. Each block is written to
    // the delay first, because the read overwrites the same buffer.
    const int t = std::max (32, (int) (depth * rate));
    for (int c = 0; c < n; ++c)
    {
        delays[c].writeBlock (wet[c].data);
        delays[c].readBlock (wet[c].data, t);
        toneSections[c].processBlock (wet[c].data);
    }

    if (n < 2)
    {
        for (int i = 0; i < sampleBlockSize; ++i)
            io[0][i] = io[0][i] * dry + wet[0][i] * same;
        return;
    }
    for (int i = 0; i < sampleBlockSize; ++i)
    {
        const float left = io[0][i], right = io[1][i];
        io[0][i] = left * dry + wet[0][i] * same + wet[1][i] * cross;
        io[1][i] = right * dry + wet[0][i] * cross + wet[1][i] * same;
    }
}
