/*
 * Keeps the selector's height matched to the controls it holds. The constructor, the owner and
 * each change message from the device manager all lead to fitHeightToChildren(), which measures
 * the children and keeps the width. The manager must outlive the selector, as the destructor
 * unregisters from it.
 */
#include "standalone/SmartAudioDeviceSelector.h"

namespace vq
{
    SmartAudioDeviceSelector::SmartAudioDeviceSelector (juce::AudioDeviceManager& deviceManager,
                                                        int minInputChannels, int maxInputChannels,
                                                        int minOutputChannels, int maxOutputChannels,
                                                        bool showMidiInputs, bool showMidiOutput,
                                                        bool showChannelsAsStereoPairs,
                                                        bool hideAdvancedOptionsWithButton)
        : juce::AudioDeviceSelectorComponent (deviceManager, minInputChannels, maxInputChannels,
                                              minOutputChannels, maxOutputChannels, showMidiInputs,
                                              showMidiOutput, showChannelsAsStereoPairs,
                                              hideAdvancedOptionsWithButton),
          manager (deviceManager)
    {
        // Both bases are change listeners, so the cast says which one is meant; removal must name
        // the same one.
        manager.addChangeListener (static_cast<DummyChangeListener*> (this));
        fitHeightToChildren();
    }

    SmartAudioDeviceSelector::~SmartAudioDeviceSelector()
    {
        manager.removeChangeListener (static_cast<DummyChangeListener*> (this));
    }

    int SmartAudioDeviceSelector::heightToFitChildren (const juce::Component& component)
    {
        // A topmost child at y = 10 and a lowest bottom of 300 give 310, repeating the top margin
        // below. With no children the result is 200.
        int bottom = 100;
        int top = 100;

        for (auto* child : component.getChildren())
        {
            bottom = juce::jmax (bottom, child->getBottom());
            top = juce::jmin (top, child->getY());
        }

        return bottom + top;
    }

    void SmartAudioDeviceSelector::fitHeightToChildren()
    {
        setSize (getWidth(), heightToFitChildren (*this));
    }

    void SmartAudioDeviceSelector::changeReceived (juce::ChangeBroadcaster*)
    {
        fitHeightToChildren();

        // The selector may be deleted before the queued call runs; the safe pointer is then null.
        juce::Component::SafePointer<SmartAudioDeviceSelector> safeThis (this);
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
                safeThis->fitHeightToChildren();
        });
    }
}
