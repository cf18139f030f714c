#include "PluginEditorComponent.h"

#include "widgets/ModalState.h"

namespace vq
{
    PluginEditorComponent::PluginEditorComponent (PluginCore& core)
        : juce::AudioProcessorEditor (core.getProcessorForHost())
    {
        exitAllModalStates (0);

        content.reset (core.createEditorContent());

        if (content != nullptr)
        {
            addAndMakeVisible (*content);
            resizeToContent();
            content->addComponentListener (this);
        }
        else
        {
            setSize (300, 150);
        }
    }

    PluginEditorComponent::~PluginEditorComponent()
    {
        if (content != nullptr)
            content->removeComponentListener (this);

        exitAllModalStates (0);
        content.reset();
    }

    void PluginEditorComponent::paint (juce::Graphics& g)
    {
        g.fillAll (backgroundColour);
    }

    void PluginEditorComponent::resizeToContent()
    {
        const juce::ScopedValueSetter<int> sizing (sizingDepth, sizingDepth + 1);

        if (content == nullptr)
            return;

        // The content's own bounds seen from here: a transform (the panel's zoom) is included.
        const auto area = getLocalArea (content.get(), content->getLocalBounds());
        setSize (area.getRight(), area.getBottom());
    }

    void PluginEditorComponent::resized()
    {
        const juce::ScopedValueSetter<int> sizing (sizingDepth, sizingDepth + 1);

        // A resize that comes from following the content never pushes back onto it.
        if (sizingDepth == 1 && content != nullptr)
            content->setBounds (content->getLocalArea (this, getLocalBounds()));
    }

    void PluginEditorComponent::componentMovedOrResized (juce::Component& component, bool, bool)
    {
        // The content moved by the editor's own resize stays where it was put.
        if (&component == content.get() && sizingDepth == 0)
            resizeToContent();
    }
}
