#pragma once

// What the preset panel does: its commands, the dialogs they open and the selection memory in
// the processor's uiProperties. The panel (PluginPresetManagerComponent) shows the lists and
// buttons and hands every command it starts to its controller.

#include "presets/PresetManager.h"
#include "widgets/UserDialogs.h"

#include <functional>
#include <memory>

namespace vq
{
    class PluginCore;
    class PluginPresetManagerComponent;

    /** The commands, dialogs and selection memory of one preset panel, which owns it. Every
        question, message, chooser, menu and clipboard access goes through UserDialogs,
        asynchronously: the controller keeps the handle of every dialog it has open, so closing
        them (the panel does first as it goes) drops their answers. Message thread only. */
    class PluginPresetManagerController
    {
    public:
        explicit PluginPresetManagerController (PluginPresetManagerComponent& panel);
        ~PluginPresetManagerController();

        /** Remembered slot of each bank (-1: none). */
        juce::Array<int> selectedPresetInBank;

        //============================================================================== selection memory
        void storeSelection();
        void restoreSelection();
        void selectPresetById (const juce::String& presetIdText);

        //============================================================================== commands
        /** The name dialog: "New"/"Rename" bank/preset, proposing name. On OK, accepted runs
            later with the field's text trimmed; Cancel ends the command. */
        void askForName (const juce::String& name, bool isNew, bool isPreset, bool withCancel,
                         std::function<void (const juce::String& name)> accepted);

        void createNewBank (int position);
        void renameBank (int bank);
        void deleteBank (int bank, bool askFirst);
        void copyBankToClipboard (bool cut, int bank);
        void pasteBankFromClipboard (int position);
        void importBankFromFile (int position);
        void exportBankToFile (int bank, bool inlineContent);
        void insertFactoryBank (int position, int factoryBank);
        void restoreBankFromFactory (int bank, int factoryBank);

        void loadPresetFromSlot (int bank, int slot);
        void savePresetToSlot (int bank, int slot);
        void insertNewPreset (int bank, int position);
        void renamePreset (int bank, int slot);
        void clearPreset (int bank, int slot, bool askFirst);
        void deletePreset (int bank, int slot, bool askFirst);
        void copyPresetToClipboard (bool cut, int bank, int slot);
        void pastePresetFromClipboard (int bank, int slot);
        void importPresetFromFile (int bank, int slot);
        void exportPresetToFile (int bank, int slot, bool inlineContent);

        //============================================================================== menus
        /** The row menus; alt turns the export item into its inline form. Each returns at once;
            the chosen item's command runs when the menu has closed. */
        void showBankMenu (int bank, bool alt);
        void showBankBackgroundMenu();
        void showPresetMenu (int bank, int slot, bool alt);
        void showPresetBackgroundMenu (int bank);

        //============================================================================== dialogs
        /** A question with "Yes" and "No" (or the given buttons), associated with the panel's
            dialogParent; answered hears true for the first button, later, while the panel lives. */
        void confirm (const juce::String& title, const juce::String& message, std::function<void (bool yes)> answered,
                      const juce::String& yesText = "Yes", const juce::String& noText = "No");
        /** A message with "OK", associated with the panel's dialogParent; closed runs (when set)
            once it has been closed, while the panel lives. */
        void showMessage (const juce::String& title, const juce::String& message, std::function<void()> closed = {});

        /** Closes every open dialog without an answer. */
        void closeDialogs() { dialogs.closeAll(); }

    private:
        class MenuBuilder;

        bool isFixedSlots_() const;
        juce::PopupMenu::Options menuOptions_() const;
        juce::PopupMenu makeFactoryCreateMenu_ (MenuBuilder& builder, int position);
        bool clipboardHasText_() const;
        /** Opens a chooser; chosen runs with the file once one was chosen (never after the
            panel is gone), after its folder was stored as the next start folder. */
        void chooseFile_ (bool save, const juce::String& filter, const juce::String& proposedName,
                          std::function<void (const juce::File&)> chosen);
        /** Shows a menu built with builder; the chosen item's action runs once it has closed. */
        void showMenu_ (const juce::PopupMenu& menu, std::shared_ptr<MenuBuilder> builder);
        juce::File startFolder_() const;
        juce::String openFilter_ (bool banks) const;
        void writeXmlFile_ (const juce::File& file, const juce::XmlElement& xml);
        std::unique_ptr<juce::XmlElement> factoryBankXml_ (int factoryBank) const;
        /** Stores a pasted or imported preset, asking before a filled fixed slot is replaced;
            done runs after the store (and its message, when it failed), not when the user said
            no. */
        void storePresetFromXml_ (int bank, int slot, std::unique_ptr<juce::XmlElement> xml, const juce::String& sourceName,
                                  const juce::String& invalidText, std::function<void()> done);
        void selectBankRow_ (int bank);
        void selectSlotRow_ (int slot);

        PluginPresetManagerComponent& panel;

        /** The dialogs open for this panel; last, so that they close first. */
        OpenDialogs dialogs;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetManagerController)
    };
}
