#pragma once

// The top bar's menus: the preset menu of simple mode (the first bank by name, renaming and
// deleting, the initial preset) and the main menu (version, manual, preferences, audio settings,
// the folders, a new note, the state through the clipboard, and the import and export of preset
// files).

#include "presets/PresetManager.h"
#include "widgets/UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ZorsCore;
class ZorsEditor;
class ZorsToolbar;

namespace vq
{
    class PreferencesSet;
}

/** The menus of a top bar, which owns them. Their questions, messages, name prompts, menus and
    file choosers are kept here, so they close with the menus (and so with the bar); what the
    preset buttons decide and ask stays with the bar. */
class ZorsToolbarMenus
{
public:
    explicit ZorsToolbarMenus (ZorsToolbar& bar);
    ~ZorsToolbarMenus();

    // The preset menu.
    void popupPresetMenu_();
    void performPresetRename_ (int index, std::function<void (const juce::String&)> renamed);
    void performPresetDelete_ (int index, std::function<void()> deleted);
    void performInitialPresetSave_();
    void performInitialPresetRestore_();
    void performInitialPresetLoad_();

    // The main menu.
    void popupBurgerMenu_();

private:
    void presetMenuItemChosen_ (int chosen, int current);

    void copyVersion_();
    void openWithDesktop_ (const juce::File& fileOrFolder);
    void togglePreferences_();
    void showAudioSettings_();
    void addScribble_();
    void copyState_();
    void pasteState_ (const juce::XmlElement& state);
    juce::File importExportFolder_() const;
    void rememberImportExportFolder_ (const juce::File& folder);
    void exportCurrentState_();
    void writeCurrentStateTo_ (const juce::File& file);
    void exportAllPresets_();
    void chooseExportFolder_();
    void exportAllPresetsTo_ (const juce::File& folder);
    void importPresets_();
    void importPresetFiles_ (const juce::Array<juce::File>& files);

    /** The export of every preset and the import of files, one file after the other: each
        question about an existing one waits for its answer before the next file. */
    struct ExportJob;
    struct ImportJob;
    void exportNext_ (std::shared_ptr<ExportJob> job);
    void importNext_ (std::shared_ptr<ImportJob> job);

    // The bar's alerts and state, with the dialogs kept here.
    void askConfirmation_ (const juce::String& title, const juce::String& message, const juce::String& yesText,
                           const juce::String& noText, std::function<void (bool yes)> answered);
    void showMessage_ (const juce::String& title, const juce::String& message, const juce::String& buttonText = "OK",
                       std::function<void()> then = {});
    void confirmLosingChanges_ (const juce::String& message, std::function<void()> proceed);
    void askPresetName_ (bool rename, const juce::String& initialText, std::function<void (const juce::String&)> named);
    ZorsCore& core_() const;
    vq::PreferencesSet* preferences_() const;
    juce::String sourcePresetName_() const;
    juce::String sourcePresetId_() const;
    int findInNameMap_ (const juce::String& name) const;
    int findOtherPresetNamed_ (const juce::String& name, int exceptIndex) const;
    juce::String databaseProblem_() const;

    //==============================================================================
    ZorsToolbar& bar;
    ZorsEditor& editor;
    vq::PresetManager* const presetManager;

    // Last: the open dialogs close before anything their answers would reach.
    vq::OpenDialogs dialogs;

    JUCE_DECLARE_NON_COPYABLE (ZorsToolbarMenus)
};
