// The filter sections on 32-sample blocks, and the host block adapter's own cost around a
// model that only copies, for host blocks that go straight through (512) and that need the
// adapter's buffering (100).

#include "dsp/BiquadSection.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/TPublicEffect.h"
#include "models/ModelFactory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    /** One 32-sample block through a designed section, over and over. */
    template <typename Section>
    void runSectionBlocks (benchmark::State& state, Section& section)
    {
        SampleBlock block;
        block.fill (2);
        for (auto _ : state)
        {
            section.processBlock (block.data);
            benchmark::DoNotOptimize (block.data[0]);
        }
        state.SetItemsProcessed (state.iterations() * sampleBlockSize);
    }

    void biquadBlock (benchmark::State& state)
    {
        BiquadSection section;
        section.setPeak (6.0f, 1000.0f, 0.7f);
        runSectionBlocks (state, section);
    }

    void firstOrderBlock (benchmark::State& state)
    {
        FirstOrderSection section;
        section.setLowPass (5000.0f);
        runSectionBlocks (state, section);
    }

    class CopyModel : public TEffect
    {
    public:
        void reset() override {}
        float setNormalisedParameter (int, int, float normalised) override { return normalised; }
        void process (SampleBlock* outputs, SampleBlock* inputs, int) override
        {
            outputs[0].copyFrom (inputs[0]);
            outputs[1].copyFrom (inputs[1]);
        }
    };

    void adapterHostBlock (benchmark::State& state)
    {
        initialiseEffectModelLibrary();  // the adapter's guard block
        const int hostBlock = (int) state.range (0);
        TPublicEffect adapter (new CopyModel);
        adapter.prepare (2, 2, 44100.0f);

        std::vector<float> left ((size_t) hostBlock, 0.25f), right ((size_t) hostBlock, -0.25f);
        float* outputs[2] = { left.data(), right.data() };
        const float* inputs[2] = { left.data(), right.data() };
        for (auto _ : state)
        {
            adapter.process (outputs, inputs, hostBlock);
            benchmark::DoNotOptimize (left[0]);
        }
        state.SetItemsProcessed (state.iterations() * hostBlock);
    }
}

BENCHMARK (biquadBlock);
BENCHMARK (firstOrderBlock);
BENCHMARK (adapterHostBlock)->Arg (512)->Arg (100);
