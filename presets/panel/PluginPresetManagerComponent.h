#pragma once

// The panel that manages the user preset database: banks above the slots of the highlighted
// bank, buttons, menus, drops and keys, a label with the last loaded preset and a dirty mark.

#include "plugin-core/PluginCore.h"
#include "presets/PresetManager.h"
#include "presets/panel/PluginPresetManagerController.h"
#include "presets/panel/PresetListBoxes.h"
#include "widgets/ComponentContainer.h"
#include "widgets/ListBoxModelProxy.h"
#include "widgets/UserDialogs.h"

#include <functional>
#include <memory>

namespace vq
{
    /** Shows and edits the user preset database, loads and saves presets through the processor
        and copies factory banks in. It remembers the highlighted bank and the highlighted preset
        of every bank in the processor's uiProperties, so that the highlight outlives the panel.
        Subclasses restyle it through the layout, the two row painters and the predicates.
        The commands, their dialogs and the selection memory are its controller's
        (PluginPresetManagerController); the panel's command methods hand over to it. Every
        question, message, chooser, menu and clipboard access goes through UserDialogs,
        asynchronously: the controller keeps the handle of every dialog the panel has open, so
        deleting the panel closes them and drops their answers. A command that needs no answer
        completes before it returns. Message thread only. */
    class PluginPresetManagerComponent : public ComponentContainer,
                                         public PresetManager::Listener,
                                         public juce::Button::Listener,
                                         public ListBoxModelProxy::Delegate,
                                         private PluginCore::Listener
    {
        friend class PluginPresetManagerController;

        /** Commands, dialogs and selection memory. Made first, so that the remembered slots
            below can name its table; the destructor closes its dialogs before anything goes. */
        std::unique_ptr<PluginPresetManagerController> controller;

    public:
        /** Flags of the constructor: which buttons are drawable buttons (images set by the
            owner) instead of text buttons. */
        enum DrawableButtons
        {
            drawableClearButton = 1,
            drawableBankAddButton = 2,
            drawableBankRemoveButton = 4
        };

        enum ColourIds
        {
            rowBackgroundColourId = 0x20002310,
            rowTextColourId = 0x20002320,
            rowNumberColourId = 0x20002328,
            selectedRowBackgroundColourId = 0x20002330,
            selectedRowTextColourId = 0x20002340,
            selectedRowNumberColourId = 0x20002348,
            flagOffColourId = 0x20002389,
            flagOnColourId = 0x2000238a,
            dirtyIndicatorColourId = 0x20002390,
            dropMarkerColourId = 0x20002400
        };

        /** The offset from a row colour id to its selected-row variant. */
        static constexpr int selectedColourOffset = 0x20;

        /** The keys of the selection memory in the processor's uiProperties. */
        static const juce::Identifier lastSelectedBankKey;
        static const juce::Identifier presetsSelectedInBanksKey;

        /** A panel over the resources' user and factory preset managers. */
        PluginPresetManagerComponent (const juce::String& componentName, PluginCore* processor, int drawableButtons);

        /** A panel over the given managers (not owned; the factory one may be null). */
        PluginPresetManagerComponent (const juce::String& componentName, PluginCore* processor, int drawableButtons,
                                      PresetManager* userManager, PresetManager* factoryManager);
        ~PluginPresetManagerComponent() override;

        //============================================================================== owner's settings
        /** Called after each load the panel carried out, successful or not. */
        std::function<void (int bank, int slot)> onPresetLoaded;
        /** Called after each save or insert the panel carried out. */
        std::function<void (int bank, int slot)> onPresetSaved;
        /** The component every alert and name dialog is associated with (not owned). */
        juce::Component* dialogParent = nullptr;
        /** The look of the popup menus (not owned); null: the panel's own. */
        juce::LookAndFeel* menuLookAndFeel = nullptr;
        /** The standard item height of the popup menus; -1: the look-and-feel's. */
        int menuItemHeight = -1;

        /** Whether preset rows draw a flag star that a click toggles; refreshes the rows. */
        void setShowFlags (bool shouldShow);
        bool getShowFlags() const noexcept { return showFlags; }

        /** Highlights the bank and the preset holding the database preset id (decimal text). */
        void selectPresetById (const juce::String& presetIdText) { controller->selectPresetById (presetIdText); }

        //============================================================================== upkeep
        void refreshBankRows();
        void refreshPresetRows();
        void storeSelection() { controller->storeSelection(); }
        void restoreSelection() { controller->restoreSelection(); }

        /** Remembered slot of each bank (-1: none; the controller's memory), bank index of each
            bank row, slot index of each preset row. Rows are mapped through these tables
            wherever a row names a bank or a slot. */
        juce::Array<int>& selectedPresetInBank;
        juce::Array<int> bankRows, presetRows;

        ListBoxModelProxy& getBankListModel() noexcept { return bankListModel; }
        PresetListBoxModel& getPresetListModel() noexcept { return presetListModel; }
        BankListBox& getBankList() const noexcept { return *bankList; }
        PresetListBox& getPresetList() const noexcept { return *presetList; }
        PresetManager* getUserManager() const noexcept { return userManager; }
        PresetManager* getFactoryManager() const noexcept { return factoryManager; }
        PluginCore* getProcessor() const noexcept { return processor; }

        //============================================================================== overridable
        virtual bool isBankListed (int bank);
        virtual bool isBankUsable (int bank);
        virtual bool isPresetListed (int bank, int slot);
        virtual bool isPresetUsable (int bank, int slot);
        virtual void layoutComponents();
        virtual void paintBankRow (juce::Graphics& g, int bank, int width, int height, bool selected, bool usable, int row);
        virtual void paintPresetRow (juce::Graphics& g, int bank, int slot, int width, int height, bool selected, bool usable);
        /** Whether a point of a row lies on its flag star (right end, vertically centred). */
        virtual bool hitTestFlagMarker (juce::Point<int> position, int rowWidth, int rowHeight);
        virtual void bankNotUsable (int bank);
        virtual void presetNotUsable (int bank, int slot);

        //============================================================================== manager notifications
        void databaseOpened (PresetManager*) override;
        void databaseClosing (PresetManager*) override;
        void bankInserted (PresetManager*, int bank) override;
        void bankDeleted (PresetManager*, int bank) override;
        void bankAboutToChange (PresetManager*, int bank) override;
        void bankChanged (PresetManager*, int bank) override;
        void bankMoved (PresetManager*, int from, int to) override;
        void presetInserted (PresetManager*, int bank, int slot) override;
        void presetDeleted (PresetManager*, int bank, int slot) override;
        void presetChanged (PresetManager*, int bank, int slot) override;
        void presetMoved (PresetManager*, int bank, int from, int to) override;

        void buttonClicked (juce::Button* button) override;

        //============================================================================== list delegate
        int getNumRows (juce::ListBoxModel* model) override;
        void paintListBoxItem (juce::ListBoxModel* model, int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged (juce::ListBoxModel* model, int lastRowSelected) override;
        void backgroundClicked (juce::ListBoxModel* model, const juce::MouseEvent& e) override;
        void listBoxItemClicked (juce::ListBoxModel* model, int row, const juce::MouseEvent& e) override;
        void listBoxItemSlowSecondClick (juce::ListBoxModel* model, int row) override;
        void listBoxItemDoubleClicked (juce::ListBoxModel* model, int row, const juce::MouseEvent& e) override;
        void deleteKeyPressed (juce::ListBoxModel* model, int lastRowSelected) override;
        void returnKeyPressed (juce::ListBoxModel* model, int lastRowSelected) override;
        juce::var getDragSourceDescription (juce::ListBoxModel* model, const juce::SparseSet<int>& rows) override;
        juce::String getTooltipForRow (juce::ListBoxModel* model, int row) override;

        void resized() override;

        //============================================================================== commands (the controller's)
        /** The name dialog: "New"/"Rename" bank/preset, proposing name. On OK, accepted runs
            later with the field's text trimmed; Cancel ends the command. */
        void askForName (const juce::String& name, bool isNew, bool isPreset, bool withCancel,
                         std::function<void (const juce::String& name)> accepted)
        {
            controller->askForName (name, isNew, isPreset, withCancel, std::move (accepted));
        }

        void createNewBank (int position)                            { controller->createNewBank (position); }
        void renameBank (int bank)                                   { controller->renameBank (bank); }
        void deleteBank (int bank, bool askFirst)                    { controller->deleteBank (bank, askFirst); }
        void copyBankToClipboard (bool cut, int bank)                { controller->copyBankToClipboard (cut, bank); }
        void pasteBankFromClipboard (int position)                   { controller->pasteBankFromClipboard (position); }
        void importBankFromFile (int position)                       { controller->importBankFromFile (position); }
        void exportBankToFile (int bank, bool inlineContent)         { controller->exportBankToFile (bank, inlineContent); }
        void insertFactoryBank (int position, int factoryBank)       { controller->insertFactoryBank (position, factoryBank); }
        void restoreBankFromFactory (int bank, int factoryBank)      { controller->restoreBankFromFactory (bank, factoryBank); }

        void loadPresetFromSlot (int bank, int slot)                 { controller->loadPresetFromSlot (bank, slot); }
        void savePresetToSlot (int bank, int slot)                   { controller->savePresetToSlot (bank, slot); }
        void insertNewPreset (int bank, int position)                { controller->insertNewPreset (bank, position); }
        void renamePreset (int bank, int slot)                       { controller->renamePreset (bank, slot); }
        void clearPreset (int bank, int slot, bool askFirst)         { controller->clearPreset (bank, slot, askFirst); }
        void deletePreset (int bank, int slot, bool askFirst)        { controller->deletePreset (bank, slot, askFirst); }
        void copyPresetToClipboard (bool cut, int bank, int slot)    { controller->copyPresetToClipboard (cut, bank, slot); }
        void pastePresetFromClipboard (int bank, int slot)           { controller->pastePresetFromClipboard (bank, slot); }
        void importPresetFromFile (int bank, int slot)               { controller->importPresetFromFile (bank, slot); }
        void exportPresetToFile (int bank, int slot, bool inlineContent) { controller->exportPresetToFile (bank, slot, inlineContent); }

        //============================================================================== menus (the controller's)
        /** The row menus; alt turns the export item into its inline form. Each returns at once;
            the chosen item's command runs when the menu has closed. */
        void showBankMenu (int bank, bool alt)                       { controller->showBankMenu (bank, alt); }
        void showBankBackgroundMenu()                                { controller->showBankBackgroundMenu(); }
        void showPresetMenu (int bank, int slot, bool alt)           { controller->showPresetMenu (bank, slot, alt); }
        void showPresetBackgroundMenu (int bank)                     { controller->showPresetBackgroundMenu (bank); }

        //============================================================================== dialogs (the controller's)
        /** A question with "Yes" and "No" (or the given buttons), associated with dialogParent;
            answered hears true for the first button, later, while the panel lives. */
        void confirm (const juce::String& title, const juce::String& message, std::function<void (bool yes)> answered,
                      const juce::String& yesText = "Yes", const juce::String& noText = "No")
        {
            controller->confirm (title, message, std::move (answered), yesText, noText);
        }

        /** A message with "OK", associated with dialogParent; closed runs (when set) once it has
            been closed, while the panel lives. */
        void showMessage (const juce::String& title, const juce::String& message, std::function<void()> closed = {})
        {
            controller->showMessage (title, message, std::move (closed));
        }

    private:
        void dirtyStateChanged (PluginCore*) override;
        void presetSourceChanged (PluginCore*) override;

        juce::Button* makeButton_ (const juce::String& id, const juce::String& text, const juce::String& tooltip, bool drawable);
        juce::Component* child_ (const juce::String& id) const { return findComponent (id); }
        int rowOfBank_ (int bank) const { return bankRows.indexOf (bank); }
        int rowOfSlot_ (int slot) const { return presetRows.indexOf (slot); }
        bool isFixedSlots_() const;
        void updateDirtyIndicator_();

        PresetManager* userManager = nullptr;
        PresetManager* factoryManager = nullptr;
        PluginCore* processor = nullptr;
        bool showFlags = true;

        ListBoxModelProxy bankListModel;
        PresetListBoxModel presetListModel;
        BankListBox* bankList = nullptr;
        PresetListBox* presetList = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetManagerComponent)
    };
}
