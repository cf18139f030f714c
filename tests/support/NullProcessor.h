#pragma once

// The least a juce::AudioProcessor needs, for tests that only need one to exist.

#include <juce_audio_processors/juce_audio_processors.h>

namespace zor::test
{
    /** The least a juce::AudioProcessor needs; nothing is processed. */
    class NullProcessor : public juce::AudioProcessor
    {
    public:
        NullProcessor() = default;
        explicit NullProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses) {}

        const juce::String getName() const override { return "null"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };
}
