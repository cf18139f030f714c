#pragma once

// The editor the core hands to the host: it shows the core's editor content.

#include "plugin-core/PluginCore.h"
#include "widgets/WindowSystemEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vq
{
    /** The editor a host gets from the core. It owns the core's editor content and keeps the
        two sizes in step both ways: the editor follows the content (a transform of the content,
        such as a zoom, included), and a resize from outside sets the content's bounds through
        the inverse transform, without pushing back onto the editor. Every modal state ends
        when the editor is made and when it goes. While an editor lives, no X event of the process
        waits unread (see UnreadWindowEventsWatch). */
    class PluginEditorComponent : public juce::AudioProcessorEditor,
                                  public juce::ComponentListener
    {
    public:
        explicit PluginEditorComponent (PluginCore& core);
        ~PluginEditorComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** Sizes the editor to the content's bounds seen from the editor. */
        virtual void resizeToContent();

        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

        juce::Component* getContent() const noexcept { return content.get(); }

        /** Fills the editor behind the content; opaque black unless changed. */
        juce::Colour backgroundColour { 0xff000000 };

    private:
        std::unique_ptr<juce::Component> content;
        int sizingDepth = 0;
        juce::SharedResourcePointer<UnreadWindowEventsWatch> unreadEventsWatch;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorComponent)
    };
}
