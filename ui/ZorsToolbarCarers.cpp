/*
 * Keeps the bar's preset name, unsaved-changes dot and A/B buttons in step with the core. The name
 * and dot carers only read the core and write their widget in updateWidget(). The A/B carer works
 * both ways: it listens to the buttons and passes clicks to the core, and it listens to the core
 * and sets the buttons from the active slot in refresh(). It must be destroyed before the core and
 * the buttons it is registered with.
 */
#include "ui/ZorsToolbarCarers.h"

namespace vq
{
    CurrentPresetNameDisplayCarer::CurrentPresetNameDisplayCarer (PluginCore& c, juce::Label& l, bool withBank,
                                                                  const juce::String& separatorText)
        : PluginWidgetCarer (c), label (l), showBankName (withBank), separator (separatorText)
    {
    }

    void CurrentPresetNameDisplayCarer::updateWidget()
    {
        auto* setup = core.getSetup();

        // Without a setup the label keeps its last text.
        if (setup == nullptr)
            return;

        auto text = setup->getSourcePresetName();

        // With the default separator, bank "Leads" and preset "Soft" give "Leads - Soft".
        if (showBankName && setup->getSourceBankName().isNotEmpty())
            text = setup->getSourceBankName() + separator + text;

        label.setText (text, juce::dontSendNotification);
    }

    CurrentPresetDirtyIndicatorCarer::CurrentPresetDirtyIndicatorCarer (PluginCore& c, PresetDirtyIndicator& i)
        : PluginWidgetCarer (c), indicator (i)
    {
    }

    void CurrentPresetDirtyIndicatorCarer::updateWidget()
    {
        indicator.setVisible (core.isStateDirty());
    }
}

//==============================================================================
ZorsABWidgetsCarer::ZorsABWidgetsCarer (const Widgets& w)
    : core (w.core), aButton (w.aButton), bButton (w.bButton), abCopyButton (w.abCopyButton), baCopyButton (w.baCopyButton)
{
    // Registration doesn't set the buttons; they first match the core at the next refresh().
    if (core != nullptr)
        core->addListener (static_cast<ZorsCoreListener*> (this));

    for (auto* button : { aButton, bButton, abCopyButton, baCopyButton })
        if (button != nullptr)
            button->addListener (this);
}

ZorsABWidgetsCarer::~ZorsABWidgetsCarer()
{
    for (auto* button : { baCopyButton, abCopyButton, bButton, aButton })
        if (button != nullptr)
            button->removeListener (this);

    if (core != nullptr)
        core->removeListener (static_cast<ZorsCoreListener*> (this));
}

void ZorsABWidgetsCarer::refresh()
{
    // Without a core, slot A counts as active.
    const bool a = core == nullptr || core->isAbSlotA();

    // Silent, because a notification would come back through buttonClicked() as if the user had
    // clicked.
    if (aButton != nullptr)
        aButton->setToggleState (a, juce::dontSendNotification);
    if (bButton != nullptr)
        bButton->setToggleState (! a, juce::dontSendNotification);
    if (abCopyButton != nullptr)
        abCopyButton->setVisible (a);
    if (baCopyButton != nullptr)
        baCopyButton->setVisible (! a);
}

void ZorsABWidgetsCarer::buttonClicked (juce::Button* button)
{
    if (core == nullptr || button == nullptr)
        return;

    if (button == aButton || button == bButton)
    {
        // A click that leaves the button off is ignored; only the one now on selects a slot.
        if (button->getToggleState())
            core->switchAbSlot (button == aButton, true);
    }
    else if (button == abCopyButton || button == baCopyButton)
    {
        core->copyStateToOtherAbSlot();
    }
}
