#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace vq
{
    /** A second change-listener base for classes that already listen to the same broadcaster
        through another base: its callback is routed to changeReceived(), so a subclass can react
        without replacing the other base's own callback. */
    class DummyChangeListener : public juce::ChangeListener
    {
    public:
        void changeListenerCallback (juce::ChangeBroadcaster* source) final { changeReceived (source); }

        virtual void changeReceived (juce::ChangeBroadcaster*) {}
    };

    /** JUCE's audio device selector that keeps its height fitted to its children whenever the
        device set-up changes, so that the dialog holding it never clips or leaves a gap. */
    class SmartAudioDeviceSelector : public juce::AudioDeviceSelectorComponent,
                                     public DummyChangeListener
    {
    public:
        SmartAudioDeviceSelector (juce::AudioDeviceManager& deviceManager,
                                  int minInputChannels, int maxInputChannels,
                                  int minOutputChannels, int maxOutputChannels,
                                  bool showMidiInputs, bool showMidiOutput,
                                  bool showChannelsAsStereoPairs, bool hideAdvancedOptionsWithButton);

        ~SmartAudioDeviceSelector() override;

        /** Sets the height to the lowest child bottom plus the smaller of 100 and the topmost
            child's y (both start at 100); the width is kept. */
        void fitHeightToChildren();

        /** The height fitHeightToChildren() gives a component: the lowest child bottom (at
            least 100) plus the smaller of 100 and the topmost child's y. */
        static int heightToFitChildren (const juce::Component& component);

        /** On a device change JUCE's own listener rebuilds the selector's controls, but it was
            added first and so is called after this one: the height is fitted now, to the old
            controls, and once more when the message queue has moved on, to the rebuilt ones. */
        void changeReceived (juce::ChangeBroadcaster*) override;

    private:
        juce::AudioDeviceManager& manager;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartAudioDeviceSelector)
    };
}
