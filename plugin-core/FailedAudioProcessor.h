#pragma once

#include "widgets/WindowSystemEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** What the host gets when the plug-in could not start (its shared resources did not
    initialise): a processor that owns the core it replaces, outputs silence and hands back
    unchanged the last state the host gave it (so that saving a session while the plug-in is
    broken does not erase its settings), with an editor that says so and shows the start-up
    error. */
class FailedAudioProcessor : public juce::AudioProcessor
{
public:
    /** Takes ownership of the core's processor (may be null). */
    explicit FailedAudioProcessor (juce::AudioProcessor* wrappedToOwn);
    ~FailedAudioProcessor() override;

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& dest) override;
    void setStateInformation (const void* data, int size) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInput, const juce::AudioChannelSet& mainOutput,
                                                 bool idForAudioSuite) const override;

    juce::AudioProcessor* getWrapped() const noexcept { return wrapped.get(); }

private:
    /** The buses of the wrapped processor as it was built (names, default layouts, enabled by
        default), so that a host or wrapper finds the layout it starts with supported; JUCE's
        default (stereo buses, disabled) is one the product refuses, which JUCE asserts on. */
    static BusesProperties busesOf_ (const juce::AudioProcessor* wrapped);

    std::unique_ptr<juce::AudioProcessor> wrapped;
    juce::MemoryBlock keptState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FailedAudioProcessor)
};

/** Says that the plug-in failed to load; shows the start-up error once when it opens and again
    at every click. */
class FailedAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::AsyncUpdater
{
public:
    explicit FailedAudioProcessorEditor (FailedAudioProcessor& owner);
    ~FailedAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The error box while it is open; null otherwise. */
    juce::AlertWindow* getErrorBox() const noexcept;

protected:
    /** Shows the start-up error in a message box of the editor's own (one at a time), without
        waiting for it: deleting the editor closes it. */
    virtual void showError();

private:
    void handleAsyncUpdate() override;

    std::unique_ptr<juce::AlertWindow> errorBox;
    juce::SharedResourcePointer<vq::UnreadWindowEventsWatch> unreadEventsWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FailedAudioProcessorEditor)
};
