#include "dsp/TPublicEffect.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    constexpr int inputBlockBase = 8;
}

void TPublicEffect::AlignedFree::operator() (float* p) const noexcept
{
    alignedFree (p);
}

TPublicEffect::TPublicEffect (TEffect* modelToOwn)
    : model (modelToOwn),
      blocks (new SampleBlock[12])
{
    for (auto& fifo : inputFifos)
    {
        fifo.reset (static_cast<float*> (alignedMalloc (sizeof (float) * fifoCapacity, 16)));
        if (fifo == nullptr)
            throw std::bad_alloc();
        std::memset (fifo.get(), 0, sizeof (float) * fifoCapacity);
    }
}

TPublicEffect::~TPublicEffect() = default;

void TPublicEffect::reset()
{
    model->reset();

    // Back to the state of a new adapter: the FIFOs hold 32 samples of silence and nothing is
    // pending, so no sample from before the reset can come out after it.
    fifoFill = 32;
    pendingOutput = 0;
    for (auto& fifo : inputFifos)
        std::memset (fifo.get(), 0, sizeof (float) * 32);
    for (int i = 0; i < 12; ++i)
        blocks[i].fill (0);
    blocksAligned = 1;
}

void TPublicEffect::prepare (int newNumInputs, int newNumOutputs, float sampleRate)
{
    numInputs = newNumInputs;
    numOutputs = newNumOutputs;
    model->prepare (newNumInputs, newNumOutputs, sampleRate);
}

void TPublicEffect::setSidechainChannels (int channels) noexcept
{
    sidechainChannels = std::clamp (channels, 0, maxSidechainChannels);
}

float TPublicEffect::setParameter (int index, int queryOnly, float plainValue)
{
    return model->setParameter (index, queryOnly, plainValue);
}

void TPublicEffect::setTempo (float bpm)              { model->setTempo (bpm); }
float TPublicEffect::getMeterValue (int index)        { return model->getMeterValue (index); }
void TPublicEffect::setActive (int state)             { model->setActive (state); }
void TPublicEffect::decayMeters (int milliseconds)    { model->decayMeters (milliseconds); }

int TPublicEffect::getResponseCurve (int kind, float* data, int count)
{
    return model->getResponseCurve (kind, data, count);
}

int TPublicEffect::getLatencySamples (int hostBlockSize)
{
    EffectInfo info;
    info.tempoSynced = 0;
    info.latencySamples = 0;
    info.tailSamples = 16384;
    model->getInfo (info);

    if (blocksAligned != 0 && (hostBlockSize < 0 || hostBlockSize % 32 == 0))
        return info.latencySamples;

    return info.latencySamples + 32;
}

void TPublicEffect::process (float** outputs, const float** inputs, int numSamples) ZOR_NONBLOCKING
{
    if (numOutputs <= 0 || numSamples <= 0)
        return;

    const int outs = std::min (numOutputs, maxOutputs);

    if (numInputs <= 0)
    {
        for (int ch = 0; ch < outs; ++ch)
            std::memset (outputs[ch], 0, sizeof (float) * static_cast<std::size_t> (numSamples));
        return;
    }

    // A host block that cannot go straight through is buffered as a whole, even where it is
    // cut into several stretches below.
    if (pendingOutput != 0 || numSamples % 32 != 0)
        blocksAligned = 0;

    const int ins = (numInputs == 1 ? 1 : 2) + sidechainChannels;
    float* out[maxOutputs];
    const float* in[maxMainInputs + maxSidechainChannels];

    for (int done = 0; done < numSamples; done += maxStretch)
    {
        for (int ch = 0; ch < outs; ++ch)
            out[ch] = outputs[ch] + done;
        for (int ch = 0; ch < ins; ++ch)
            in[ch] = inputs[ch] + done;

        processStretch_ (out, in, std::min (maxStretch, numSamples - done));
    }
}

void TPublicEffect::runModelBlock_ (int numMainInputs, int sidechain) noexcept
{
    const float* guard = denormalGuardBlock().data;
    for (int ch = 0; ch < numMainInputs; ++ch)
        blockAccumulate (blocks[inputBlockBase + ch].data, guard);

    model->process (&blocks[0], &blocks[inputBlockBase], sidechain);
}

void TPublicEffect::processStretch_ (float* const* outputs, const float* const* inputs, int numSamples) noexcept
{
    const int outs = std::min (numOutputs, maxOutputs);
    const int mains = numInputs == 1 ? 1 : 2;
    const int sidechain = sidechainChannels;
    const int ins = mains + sidechain;
    const auto bytes = [] (int n) { return sizeof (float) * static_cast<std::size_t> (n); };

    if (pendingOutput == 0 && numSamples % 32 == 0 && blocksAligned != 0)
    {
        for (int pos = 0; pos < numSamples; pos += 32)
        {
            for (int ch = 0; ch < ins; ++ch)
                blocks[inputBlockBase + ch].copyFrom (inputs[ch] + pos);

            runModelBlock_ (mains, sidechain);

            for (int ch = 0; ch < outs; ++ch)
                std::memcpy (outputs[ch] + pos, blocks[ch].data, bytes (32));
        }
        return;
    }

    blocksAligned = 0;

    for (int ch = 0; ch < ins; ++ch)
        std::memcpy (inputFifos[ch].get() + fifoFill, inputs[ch], bytes (numSamples));
    fifoFill += numSamples;

    if (pendingOutput > numSamples)
    {
        for (int ch = 0; ch < outs; ++ch)
            std::memcpy (outputs[ch], blocks[ch].data + (32 - pendingOutput), bytes (numSamples));
        pendingOutput -= numSamples;
        return;
    }

    for (int ch = 0; ch < outs; ++ch)
        std::memcpy (outputs[ch], blocks[ch].data + (32 - pendingOutput), bytes (pendingOutput));

    int written = pendingOutput;
    int consumed = 0;

    while (written < numSamples)
    {
        for (int ch = 0; ch < ins; ++ch)
            blocks[inputBlockBase + ch].copyFrom (inputFifos[ch].get() + consumed);

        runModelBlock_ (mains, sidechain);

        const int n = std::min (32, numSamples - written);
        for (int ch = 0; ch < outs; ++ch)
            std::memcpy (outputs[ch] + written, blocks[ch].data, bytes (n));

        consumed += 32;
        written += 32;
    }

    pendingOutput = written - numSamples;
    fifoFill -= consumed;
    for (int ch = 0; ch < ins; ++ch)
        std::memmove (inputFifos[ch].get(), inputFifos[ch].get() + consumed, bytes (fifoFill));
}
