#pragma once

// A small product for the core's tests: a setup whose engine counts what reaches it, and
// resources that need no installation. The factories the core calls are defined here.

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/model/Effect.h"
#include "plugin-core/PluginAutomation.h"
#include "plugin-core/PluginCore.h"
#include "plugin-core/PluginResources.h"

#include <atomic>
#include <memory>

namespace zor::test
{
    /** The audio side: adds 1 to every input sample and counts what it was asked to do. */
    class CountingEngine : public vq::PluginSetup::Engine
    {
    public:
        void process (float** outputs, const float** inputs, int numSamples) override;
        void prepare (int inputs, int outputs, float rate) override;
        void setSidechainChannels (int) override {}
        void setTempo (float bpm) override { tempo = bpm; ++tempoCalls; }
        void setSongPosition (double position) override { songPosition = position; ++positionCalls; }
        int getLatencySamples (int) override { return latency.load(); }
        float setParameter (const vq::ParamHandle&, int, float value) override { ++parameterPushes; return value; }
        void decayMeters (int) override {}

        std::atomic<int> latency { 0 };
        std::atomic<int> blocks { 0 };
        std::atomic<int> samples { 0 };
        std::atomic<float> tempo { 0.0f };
        std::atomic<int> tempoCalls { 0 };
        std::atomic<double> songPosition { -1.0 };
        std::atomic<int> positionCalls { 0 };
        std::atomic<int> parameterPushes { 0 };
        std::atomic<int> pushesBeforeLastBlock { -1 };
        int preparedInputs = 0, preparedOutputs = 0, prepares = 0;
        float preparedRate = 0.0f;
        int channels = 2;
    };

    /** The document side: a `setup` element of version 2 with "setup_bpm" and the effect. */
    class CountingSetup : public vq::PluginSetup
    {
    public:
        CountingSetup();

        vq::Parameter* getParameter (const vq::ParamHandle& handle) override;
        juce::XmlElement* saveState() override;
        juce::Result loadState (const juce::XmlElement& state, Domain domain) override;
        Engine* getEngine() override { return &engine; }

        vq::Effect effect { "TEST_FX", "Test", 419, {} };
        CountingEngine engine;
        int loads = 0;
    };

    /** Resources with no installation check, over the sandboxed data home. */
    class TestResources : public vq::PluginResources
    {
    public:
        TestResources();
    };

    /** Counts of the factories, and a switch that makes the resources fail. */
    struct TestProduct
    {
        static inline int resourcesMade = 0;
        static inline bool failResources = false;
        static inline int setupsMade = 0;
    };

    /** An automation bound to one parameter of the core's setup. */
    class TestAutomation : public vq::PluginAutomation
    {
    public:
        TestAutomation (vq::PluginCore& core, const juce::String& parameterName);

        bool matchesHandle (const vq::ParamHandle& other) override { return other.matches (handle); }
        void refreshFromCore() override;
        void applyHostValueChange (bool changed) override;

        vq::ParamHandle handle;
        int applied = 0;
        bool lastChanged = false;
    };

    /** A core with the product's settings or any other. */
    class TestCore : public vq::PluginCore
    {
    public:
        explicit TestCore (const Settings& settings = Settings()) : vq::PluginCore (settings) {}

        CountingSetup* getCountingSetup() const { return dynamic_cast<CountingSetup*> (getSetup()); }
        void stateLoaded (vq::PluginSetup::Domain) override { ++statesLoaded; }

        int statesLoaded = 0;
    };

    /** The default settings with activated stereo buses, as a product declares them. */
    vq::PluginCore::Settings stereoSettings();

    /** Deletes what getProcessorForHost handed out (which owns the core when it is not the core). */
    struct HostedCore
    {
        explicit HostedCore (const vq::PluginCore::Settings& settings = stereoSettings());
        ~HostedCore();

        TestCore* core = nullptr;
        juce::AudioProcessor* processor = nullptr;
    };
}
