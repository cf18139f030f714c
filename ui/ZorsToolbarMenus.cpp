// The menus' share of their bar: its alerts, with the dialogs kept by the menus, and the state
// the bar reads. The menus themselves are in ZorsToolbarPresetMenu.cpp, ZorsToolbarMainMenu.cpp
// and ZorsToolbarFiles.cpp.

#include "ui/ZorsToolbarMenus.h"

#include "ui/ZorsToolbar.h"

// Reads the bar's editor and presetManager once, so the bar must have set both before it creates
// its menus. The manager may be null, which the rename and delete methods check for.
ZorsToolbarMenus::ZorsToolbarMenus (ZorsToolbar& b)
    : bar (b), editor (b.editor), presetManager (b.presetManager)
{
}

ZorsToolbarMenus::~ZorsToolbarMenus() = default;

void ZorsToolbarMenus::askConfirmation_ (const juce::String& title, const juce::String& message, const juce::String& yesText,
                                         const juce::String& noText, std::function<void (bool)> answered)
{
    // The bar builds the alert but keeps it in the dialogs passed here, not in its own.
    bar.askConfirmationIn_ (dialogs, title, message, yesText, noText, std::move (answered));
}

void ZorsToolbarMenus::showMessage_ (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                                     std::function<void()> then)
{
    bar.showMessageIn_ (dialogs, title, message, buttonText, std::move (then));
}

void ZorsToolbarMenus::confirmLosingChanges_ (const juce::String& message, std::function<void()> proceed)
{
    // The answer can come after this call returns, so whatever replaces the state belongs inside
    // proceed and not after the call.
    bar.confirmLosingChangesIn_ (dialogs, message, std::move (proceed));
}

void ZorsToolbarMenus::askPresetName_ (bool rename, const juce::String& initialText,
                                       std::function<void (const juce::String&)> named)
{
    bar.askPresetNameIn_ (dialogs, rename, initialText, std::move (named));
}

// These ask the bar on every call instead of caching, so a callback that runs after a dialog sees
// the current preset and not the one from when the dialog opened.
ZorsCore& ZorsToolbarMenus::core_() const { return bar.core_(); }
vq::PreferencesSet* ZorsToolbarMenus::preferences_() const { return bar.preferences_(); }
juce::String ZorsToolbarMenus::sourcePresetName_() const { return bar.sourcePresetName_(); }
juce::String ZorsToolbarMenus::sourcePresetId_() const { return bar.sourcePresetId_(); }
int ZorsToolbarMenus::findInNameMap_ (const juce::String& name) const { return bar.findInNameMap_ (name); }

int ZorsToolbarMenus::findOtherPresetNamed_ (const juce::String& name, int exceptIndex) const
{
    // exceptIndex leaves out the preset being renamed; performPresetRename_ takes a result of 0 or
    // more as a clash.
    return bar.findOtherPresetNamed_ (name, exceptIndex);
}

juce::String ZorsToolbarMenus::databaseProblem_() const { return bar.databaseProblem_(); }
