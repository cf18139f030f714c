#pragma once

// The carers of the top bar: the current preset's name and unsaved-changes dot, and A/B.

#include "product/ZorsCore.h"
#include "editor/PluginWidgetCarers.h"
#include "widgets/PresetDirtyIndicator.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** Shows the name of the preset the current state came from in a label, after its bank
        name and a separator when showBankName is on and the bank is known. */
    class CurrentPresetNameDisplayCarer : public PluginWidgetCarer
    {
    public:
        CurrentPresetNameDisplayCarer (PluginCore& core, juce::Label& label, bool showBankName,
                                       const juce::String& separator = " - ");

        void coreStateChanged (PluginCore*, PluginSetup::Domain) override { refresh(); }
        void presetSourceChanged (PluginCore*) override { refresh(); }
        void updateWidget() override;

    private:
        juce::Label& label;
        bool showBankName;
        juce::String separator;
    };

    /** Shows the indicator exactly while the core's state differs from its source. */
    class CurrentPresetDirtyIndicatorCarer : public PluginWidgetCarer
    {
    public:
        CurrentPresetDirtyIndicatorCarer (PluginCore& core, PresetDirtyIndicator& indicator);

        void dirtyStateChanged (PluginCore*) override { refresh(); }
        void updateWidget() override;

    private:
        PresetDirtyIndicator& indicator;
    };
}

/** Binds the A and B buttons and the two copy buttons to the core's A/B compare: the active
    slot's button is on, and only the copy button from the active slot to the other shows. */
class ZorsABWidgetsCarer : public juce::Button::Listener,
                           public ZorsCoreListener
{
public:
    /** The core and the four buttons; any button may be null. */
    struct Widgets
    {
        ZorsCore* core = nullptr;
        juce::Button* aButton = nullptr;
        juce::Button* bButton = nullptr;
        juce::Button* abCopyButton = nullptr;
        juce::Button* baCopyButton = nullptr;
    };

    explicit ZorsABWidgetsCarer (const Widgets& widgets);
    ~ZorsABWidgetsCarer() override;

    void buttonClicked (juce::Button*) override;
    /** Brings the four buttons up to date with the core's active slot. */
    virtual void refresh();
    void abSlotChanged (ZorsCore*) override { refresh(); }

private:
    ZorsCore* core;
    juce::Button* aButton;
    juce::Button* bButton;
    juce::Button* abCopyButton;
    juce::Button* baCopyButton;

    JUCE_DECLARE_NON_COPYABLE (ZorsABWidgetsCarer)
};
