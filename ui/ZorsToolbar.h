#pragma once

// The strip across the top of the editor: power, preset navigation and saving, the preset
// name with its unsaved-changes dot, A/B compare, undo and redo, and the main menu.

#include "presets/PresetManager.h"
#include "ui/LambdaMouseListener.h"
#include "ui/ZorsEditor.h"
#include "ui/ZorsLookAndFeels.h"
#include "ui/ZorsPresetNavigator.h"
#include "ui/ZorsToolbarCarers.h"
#include "ui/ZorsToolbarMenus.h"
#include "editor/PluginWidgetCarers.h"
#include "widgets/PresetDirtyIndicator.h"
#include "widgets/UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

/** The top bar of the family's editors. It reads its configuration from the editor's options,
    keeps its widgets in step with the core through carers, and follows the user preset
    database, whose non-empty presets of the first bank it lists by name (simple mode) or
    whose banks it walks by preset id (bank mode). Every question, message, name prompt, file
    chooser, clipboard access, menu and desktop launch goes through vq::UserDialogs; nothing
    waits for an answer. The bar (and its menus, which it owns) keeps what it has open, so
    deleting it (with the editor) closes its dialogs and drops their answers: a flow that was
    waiting simply never goes on. What the preset buttons load and write is decided by a
    ZorsPresetNavigator; the menus with import and export are a ZorsToolbarMenus. */
class ZorsToolbar : public juce::Component,
                    public juce::Button::Listener,
                    public vq::PresetManager::Listener
{
public:
    /** Compares names without regard to letter case. */
    using IgnoringCase = ZorsPresetNavigator::IgnoringCase;

    /** Name of a non-empty preset of the first bank -> its index in the bank. */
    using PresetNameMap = ZorsPresetNavigator::NameMap;

    /** Longest preset name the name dialog accepts. */
    static constexpr int maxPresetNameLength = 63;

    explicit ZorsToolbar (ZorsEditor& editor);
    ~ZorsToolbar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    void presetInserted (vq::PresetManager*, int, int) override { updatePresetNameMap_(); }
    void presetDeleted (vq::PresetManager*, int, int) override { updatePresetNameMap_(); }
    void presetChanged (vq::PresetManager*, int, int) override { updatePresetNameMap_(); }
    // Any other change of the first bank's slots moves indices too: a map that kept them
    // would load and overwrite other presets than the ones it names.
    void presetMoved (vq::PresetManager*, int, int, int) override { updatePresetNameMap_(); }
    void bankInserted (vq::PresetManager*, int) override { updatePresetNameMap_(); }
    void bankDeleted (vq::PresetManager*, int) override { updatePresetNameMap_(); }
    void bankMoved (vq::PresetManager*, int, int) override { updatePresetNameMap_(); }
    void databaseOpened (vq::PresetManager*) override { updatePresetNameMap_(); }
    void databaseClosing (vq::PresetManager*) override { navigator.clearNameMap(); }

    const PresetNameMap& getPresetNameMap() const noexcept { return navigator.getNameMap(); }
    const juce::File& getManualFile() const noexcept { return manualFile; }
    /** The user preset manager the bar works on; null without resources. */
    vq::PresetManager* getPresetManager() const noexcept { return presetManager; }

    /** The child of that component name (also "saveAsButton" while it has no parent). */
    juce::Component* findChild (const juce::String& name) const;

    /** The item ids of the preset menu. */
    enum PresetMenuItem
    {
        renameItem = 1,
        deleteItem = 2,
        saveInitialItem = 3,
        restoreInitialItem = 4,
        loadInitialItem = 5,
        firstPresetItem = 6
    };

private:
    ZorsCore& core_() const;
    bool bankMode_() const;
    vq::PreferencesSet* preferences_() const;
    juce::String sourcePresetName_() const;
    juce::String sourcePresetId_() const;
    /** Index of the name (ignoring case) in the first bank's map; -1 when absent. */
    int findInNameMap_ (const juce::String& name) const { return navigator.findInNameMap (name); }
    /** Another non-empty preset of the first bank whose name equals this one ignoring case. */
    int findOtherPresetNamed_ (const juce::String& name, int exceptIndex) const
    {
        return navigator.findOtherPresetNamed (name, exceptIndex);
    }
    juce::String databaseProblem_() const;

    void updatePresetNameMap_() { navigator.updateNameMap(); }

    // Presets: navigation and saving. The flows go on from the answers of their dialogs; a
    // continuation runs only on the outcome it names, and never once the bar has gone.
    void performPresetLoadOfAdjacent_ (bool next);
    void performPresetLoad_ (int bank, int preset);
    /** SAVE; saved runs once the preset has been stored. */
    void performPresetSave_ (std::function<void()> saved = {});
    /** SAVE AS; saved runs once the preset has been stored. */
    void performPresetSaveAs_ (std::function<void()> saved = {});
    void saveAsNamed_ (const juce::String& name, std::function<void()> saved);
    /** Stores at once; a failure is said in a message that nothing waits for. */
    bool saveInto_ (int bank, int preset, const juce::String& name);
    /** Asks for a name until one is usable (the reserved name is refused with a message, a blank
        one silently); named hears it. Cancel ends the flow. */
    void askPresetName_ (bool rename, const juce::String& initialText, std::function<void (const juce::String&)> named)
    {
        askPresetNameIn_ (dialogs, rename, initialText, std::move (named));
    }
    void askConfirmation_ (const juce::String& title, const juce::String& message, const juce::String& yesText,
                           const juce::String& noText, std::function<void (bool yes)> answered)
    {
        askConfirmationIn_ (dialogs, title, message, yesText, noText, std::move (answered));
    }
    /** A message with one button; then runs once it has been dismissed. */
    void showMessage_ (const juce::String& title, const juce::String& message, const juce::String& buttonText = "OK",
                       std::function<void()> then = {})
    {
        showMessageIn_ (dialogs, title, message, buttonText, std::move (then));
    }
    /** Runs proceed at once when nothing unsaved would be lost (or the preference is off), else
        once the user has said Yes. */
    void confirmLosingChanges_ (const juce::String& message, std::function<void()> proceed)
    {
        confirmLosingChangesIn_ (dialogs, message, std::move (proceed));
    }

    // The same, with the dialogs kept by the owner of keeper (the bar's or its menus').
    void askPresetNameIn_ (vq::OpenDialogs& keeper, bool rename, const juce::String& initialText,
                           std::function<void (const juce::String&)> named);
    void askConfirmationIn_ (vq::OpenDialogs& keeper, const juce::String& title, const juce::String& message,
                             const juce::String& yesText, const juce::String& noText, std::function<void (bool yes)> answered);
    void showMessageIn_ (vq::OpenDialogs& keeper, const juce::String& title, const juce::String& message,
                         const juce::String& buttonText, std::function<void()> then);
    void confirmLosingChangesIn_ (vq::OpenDialogs& keeper, const juce::String& message, std::function<void()> proceed);

    // The menus, which keep their own dialogs.
    void popupPresetMenu_() { menus->popupPresetMenu_(); }
    void performPresetRename_ (int index, std::function<void (const juce::String&)> renamed)
    {
        menus->performPresetRename_ (index, std::move (renamed));
    }
    void performPresetDelete_ (int index, std::function<void()> deleted) { menus->performPresetDelete_ (index, std::move (deleted)); }
    void performInitialPresetSave_() { menus->performInitialPresetSave_(); }
    void performInitialPresetRestore_() { menus->performInitialPresetRestore_(); }
    void performInitialPresetLoad_() { menus->performInitialPresetLoad_(); }
    void popupBurgerMenu_() { menus->popupBurgerMenu_(); }

    // The bank-mode overlay.
    void showBanksAndPresetsPanel_();

    friend class ZorsToolbarMenus;

    //==============================================================================
    ZorsEditor& editor;
    int presetMenuButtonWidth;
    juce::File manualFile;

    std::unique_ptr<ZorsButtonLookAndFeel> powerLook;
    std::unique_ptr<juce::TextButton> powerSwitch;
    std::unique_ptr<vq::ParameterSwitchCarer> powerCarer;

    std::unique_ptr<ZorsButtonLookAndFeel> previousLook, nextLook, openMenuLook, saveLook;
    std::unique_ptr<juce::TextButton> previousButton, nextButton, openMenuButton, saveButton, saveAsButton;

    vq::PresetManager* presetManager = nullptr;
    /** The decisions of the preset buttons, over presetManager. */
    ZorsPresetNavigator navigator;

    std::unique_ptr<juce::Component> bankPanel;
    juce::Component overlay;
    trel::LambdaMouseListener overlayMouseListener;

    std::unique_ptr<juce::Label> presetNameLabel;
    std::unique_ptr<vq::CurrentPresetNameDisplayCarer> presetNameCarer;
    std::unique_ptr<vq::PresetDirtyIndicator> dirtyIndicator;
    std::unique_ptr<vq::CurrentPresetDirtyIndicatorCarer> dirtyIndicatorCarer;

    std::unique_ptr<ZorsButtonLookAndFeel> abLook, abCopyLook, baCopyLook;
    std::unique_ptr<juce::TextButton> aButton, bButton, abCopyButton, baCopyButton;
    std::unique_ptr<ZorsABWidgetsCarer> abCarer;

    std::unique_ptr<ZorsButtonLookAndFeel> undoLook, redoLook;
    std::unique_ptr<juce::TextButton> undoButton, redoButton;
    std::unique_ptr<vq::UndoRedoButtonCarer> undoCarer, redoCarer;

    std::unique_ptr<ZorsButtonLookAndFeel> burgerLook;
    juce::TextButton burgerButton;

    // The menus, with the dialogs they keep, go before the bar's widgets and state.
    std::unique_ptr<ZorsToolbarMenus> menus;

    // Last: the open dialogs close before anything their answers would reach.
    vq::OpenDialogs dialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorsToolbar)
};
