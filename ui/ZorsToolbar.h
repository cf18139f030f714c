#pragma once

// The strip across the top of the editor: power, preset navigation and saving, the preset
// name with its unsaved-changes dot, A/B compare, undo and redo, and the main menu.

#include "presets/PresetManager.h"
#include "ui/LambdaMouseListener.h"
#include "ui/ZorsEditor.h"
#include "ui/ZorsLookAndFeels.h"
#include "ui/ZorsToolbarCarers.h"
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
    waits for an answer. The bar keeps what it has open, so deleting it (with the editor)
    closes its dialogs and drops their answers: a flow that was waiting simply never goes on. */
class ZorsToolbar : public juce::Component,
                    public juce::Button::Listener,
                    public vq::PresetManager::Listener
{
public:
    /** Compares names without regard to letter case. */
    struct IgnoringCase
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return a.compareIgnoreCase (b) < 0; }
    };

    /** Name of a non-empty preset of the first bank -> its index in the bank. */
    using PresetNameMap = std::map<juce::String, int, IgnoringCase>;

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
    void databaseClosing (vq::PresetManager*) override { presetNameMap.clear(); }

    const PresetNameMap& getPresetNameMap() const noexcept { return presetNameMap; }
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
    int findInNameMap_ (const juce::String& name) const;
    /** Another non-empty preset of the first bank whose name equals this one ignoring case. */
    int findOtherPresetNamed_ (const juce::String& name, int exceptIndex) const;
    juce::String databaseProblem_() const;

    void updatePresetNameMap_();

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
    void askPresetName_ (bool rename, const juce::String& initialText, std::function<void (const juce::String&)> named);
    void askConfirmation_ (const juce::String& title, const juce::String& message, const juce::String& yesText,
                           const juce::String& noText, std::function<void (bool yes)> answered);
    /** A message with one button; then runs once it has been dismissed. */
    void showMessage_ (const juce::String& title, const juce::String& message, const juce::String& buttonText = "OK",
                       std::function<void()> then = {});
    /** Runs proceed at once when nothing unsaved would be lost (or the preference is off), else
        once the user has said Yes. */
    void confirmLosingChanges_ (const juce::String& message, std::function<void()> proceed);

    // The preset menu.
    void popupPresetMenu_();
    void presetMenuItemChosen_ (int chosen, int current);
    void performPresetRename_ (int index, std::function<void (const juce::String&)> renamed);
    void performPresetDelete_ (int index, std::function<void()> deleted);
    void performInitialPresetSave_();
    void performInitialPresetRestore_();
    void performInitialPresetLoad_();

    // The bank-mode overlay.
    void showBanksAndPresetsPanel_();

    // The main menu.
    void popupBurgerMenu_();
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
    PresetNameMap presetNameMap;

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

    // Last: the open dialogs close before anything their answers would reach.
    vq::OpenDialogs dialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorsToolbar)
};
