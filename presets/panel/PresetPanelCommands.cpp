// The panel's commands: the name dialog, the bank and preset commands, the clipboard, imports
// and exports, factory banks and the four popup menus. Every question, message, chooser, menu
// and clipboard access goes through the UserDialogs seam.

#include "presets/panel/PluginPresetManagerComponent.h"

#include "framework/base/FolderUtilities.h"
#include "framework/core/PluginResources.h"
#include "framework/model/PreferencesSet.h"

#include <map>

namespace vq
{
    namespace
    {
        PreferencesSet* preferences()
        {
            auto* resources = PluginResources::getInstance();
            return resources != nullptr ? resources->getPreferences() : nullptr;
        }

        std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
        {
            juce::String problem;
            return PresetManager::parseDocumentText (text, problem);
        }

        std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
        {
            juce::String text;

            if (! file.existsAsFile() || (text = file.loadFileAsString()).isEmpty())
                return nullptr;

            return parseText (text);
        }

        juce::File withExtension (const juce::File& file, const char* extension)
        {
            return file.getFileExtension().isEmpty() ? file.withFileExtension (extension) : file;
        }

        juce::String legalFileName (const juce::String& name)
        {
            const auto legal = juce::File::createLegalFileName (name).trim();
            return legal.isEmpty() ? juce::String ("Untitled") : legal;
        }

        /** The part of a file name before its extension, for the name an import gives. */
        juce::String sourceNameOf (const juce::File& file)
        {
            return file.getFileNameWithoutExtension();
        }
    }

    //============================================================================== menus
    /** Builds a popup menu whose items carry their actions: a modal menu runs the action of the
        chosen id, an asynchronous one gets the actions inside its items. */
    class PluginPresetManagerComponent::MenuBuilder
    {
    public:
        explicit MenuBuilder (bool actionsInItems) : inItems (actionsInItems) {}

        void add (juce::PopupMenu& menu, const juce::String& text, bool enabled, std::function<void()> action)
        {
            juce::PopupMenu::Item item (text);
            item.itemID = ++lastId;
            item.isEnabled = enabled;

            if (inItems)
                item.action = action;

            actions[item.itemID] = std::move (action);
            menu.addItem (std::move (item));
        }

        void run (int chosenId) const
        {
            if (const auto found = actions.find (chosenId); found != actions.end() && found->second)
                found->second();
        }

    private:
        bool inItems;
        int lastId = 0;
        std::map<int, std::function<void()>> actions;
    };

    juce::PopupMenu::Options PluginPresetManagerComponent::menuOptions_() const
    {
        auto options = juce::PopupMenu::Options();

        if (menuItemHeight > 0)
            options = options.withStandardItemHeight (menuItemHeight);

        return options;
    }

    bool PluginPresetManagerComponent::clipboardHasText_() const
    {
        return UserDialogs::get().getClipboardText().isNotEmpty();
    }

    juce::PopupMenu PluginPresetManagerComponent::makeFactoryCreateMenu_ (MenuBuilder& builder, int position)
    {
        juce::PopupMenu sub;
        juce::Component::SafePointer<PluginPresetManagerComponent> safe (this);
        builder.add (sub, "Empty bank", true, [safe, position] { if (safe != nullptr) safe->createNewBank (position); });
        sub.addSeparator();

        for (int f = 0; f < factoryManager->getNumBanks(); ++f)
            builder.add (sub, "From factory bank: " + factoryManager->getBankName (f), factoryManager->isBankAvailable (f),
                         [safe, position, f] { if (safe != nullptr) safe->insertFactoryBank (position, f); });

        return sub;
    }

    void PluginPresetManagerComponent::showBankMenu (int bank, bool alt)
    {
        auto builder = std::make_shared<MenuBuilder> (true);
        juce::Component::SafePointer<PluginPresetManagerComponent> safe (this);
        const bool factory = factoryManager != nullptr && factoryManager->isOpen();

        // Each action runs after the menu has closed, with the indices of this moment.
        auto usable = [safe, bank] (auto command)
        {
            return [safe, bank, command]
            {
                if (safe == nullptr)
                    return;

                if (safe->isBankUsable (bank))
                    command (*safe);
                else
                    safe->bankNotUsable (bank);
            };
        };

        juce::PopupMenu menu;
        menu.setLookAndFeel (menuLookAndFeel != nullptr ? menuLookAndFeel : &getLookAndFeel());
        builder->add (menu, "Rename", true, usable ([bank] (PluginPresetManagerComponent& p) { p.renameBank (bank); }));
        menu.addSeparator();

        if (! factory)
            builder->add (menu, "Create new", true, [safe, bank] { if (safe != nullptr) safe->createNewBank (bank); });
        else
            menu.addSubMenu ("Create new...", makeFactoryCreateMenu_ (*builder, bank));

        builder->add (menu, "Delete", true, [safe, bank] { if (safe != nullptr) safe->deleteBank (bank, true); });

        if (factory)
        {
            juce::PopupMenu restore;

            for (int f = 0; f < factoryManager->getNumBanks(); ++f)
                builder->add (restore, factoryManager->getBankName (f), factoryManager->isBankAvailable (f),
                              usable ([bank, f] (PluginPresetManagerComponent& p) { p.restoreBankFromFactory (bank, f); }));

            menu.addSubMenu ("Restore from factory bank...", restore);
        }

        menu.addSeparator();
        builder->add (menu, "Copy", true, usable ([bank] (PluginPresetManagerComponent& p) { p.copyBankToClipboard (false, bank); }));
        builder->add (menu, "Cut", true, usable ([bank] (PluginPresetManagerComponent& p) { p.copyBankToClipboard (true, bank); }));
        builder->add (menu, "Paste", clipboardHasText_(), [safe, bank] { if (safe != nullptr) safe->pasteBankFromClipboard (bank); });
        menu.addSeparator();
        builder->add (menu, "Import from file", true, [safe, bank] { if (safe != nullptr) safe->importBankFromFile (bank); });
        builder->add (menu, alt ? "Export to file (inline XML)" : "Export to file", true,
                      usable ([bank, alt] (PluginPresetManagerComponent& p) { p.exportBankToFile (bank, alt); }));

        UserDialogs::get().showMenuAsync (menu, menuOptions_());
    }

    void PluginPresetManagerComponent::showBankBackgroundMenu()
    {
        MenuBuilder builder (false);
        juce::PopupMenu menu;
        menu.setLookAndFeel (menuLookAndFeel != nullptr ? menuLookAndFeel : &getLookAndFeel());

        if (factoryManager != nullptr && factoryManager->isOpen())
            menu.addSubMenu ("Create new...", makeFactoryCreateMenu_ (builder, -1));
        else
            builder.add (menu, "Create new", true, [this] { createNewBank (-1); });

        builder.add (menu, "Import from file", true, [this] { importBankFromFile (-1); });
        menu.addSeparator();
        builder.add (menu, "Paste", clipboardHasText_(), [this] { pasteBankFromClipboard (-1); });

        builder.run (UserDialogs::get().showMenu (menu, menuOptions_()));
    }

    void PluginPresetManagerComponent::showPresetMenu (int bank, int slot, bool alt)
    {
        if (userManager == nullptr)
            return;

        MenuBuilder builder (false);
        const bool filled = ! userManager->isPresetEmpty (bank, slot);
        const bool fixed = isFixedSlots_();
        juce::PopupMenu menu;
        menu.setLookAndFeel (menuLookAndFeel != nullptr ? menuLookAndFeel : &getLookAndFeel());

        builder.add (menu, "Rename", filled, [=] { renamePreset (bank, slot); });
        menu.addSeparator();
        builder.add (menu, "Load", filled, [=] { loadPresetFromSlot (bank, slot); });
        builder.add (menu, "Save", true, [=] { savePresetToSlot (bank, slot); });

        if (! fixed)
        {
            builder.add (menu, "Insert", true, [=] { insertNewPreset (bank, slot); });
            builder.add (menu, "Delete", true, [=] { deletePreset (bank, slot, true); });
        }
        else
        {
            builder.add (menu, "Clear", filled, [=] { clearPreset (bank, slot, true); });
        }

        menu.addSeparator();
        builder.add (menu, "Copy", filled, [=] { copyPresetToClipboard (false, bank, slot); });
        builder.add (menu, "Cut", filled, [=] { copyPresetToClipboard (true, bank, slot); });
        builder.add (menu, "Paste", clipboardHasText_(), [=] { pastePresetFromClipboard (bank, slot); });
        menu.addSeparator();
        builder.add (menu, "Import from file", true, [=] { importPresetFromFile (bank, slot); });
        builder.add (menu, alt ? "Export to file (inline XML)" : "Export to file", filled,
                     [=] { exportPresetToFile (bank, slot, alt); });

        builder.run (UserDialogs::get().showMenu (menu, menuOptions_()));
    }

    void PluginPresetManagerComponent::showPresetBackgroundMenu (int bank)
    {
        MenuBuilder builder (false);
        juce::PopupMenu menu;
        menu.setLookAndFeel (menuLookAndFeel != nullptr ? menuLookAndFeel : &getLookAndFeel());
        builder.add (menu, "Import from file", true, [=] { importPresetFromFile (bank, -1); });
        menu.addSeparator();
        builder.add (menu, "Paste", clipboardHasText_(), [=] { pastePresetFromClipboard (bank, -1); });

        builder.run (UserDialogs::get().showMenu (menu, menuOptions_()));
    }

    //============================================================================== dialogs
    bool PluginPresetManagerComponent::confirm (const juce::String& title, const juce::String& message,
                                                const juce::String& yesText, const juce::String& noText)
    {
        UserDialogs::Question question;
        question.title = title;
        question.message = message;
        question.okText = yesText;
        question.cancelText = noText;
        question.lookAndFeel = dialogParent != nullptr ? &dialogParent->getLookAndFeel() : nullptr;
        question.associated = dialogParent;
        return UserDialogs::get().askModal (question);
    }

    void PluginPresetManagerComponent::showMessage (const juce::String& title, const juce::String& message)
    {
        UserDialogs::Question question;
        question.title = title;
        question.message = message;
        question.okText = "OK";
        question.lookAndFeel = dialogParent != nullptr ? &dialogParent->getLookAndFeel() : nullptr;
        question.associated = dialogParent;
        UserDialogs::get().askModal (question);
    }

    bool PluginPresetManagerComponent::askForName (juce::String& name, bool isNew, bool isPreset, bool withCancel)
    {
        const juce::String item = isPreset ? "preset" : "bank";
        UserDialogs::TextRequest request;
        request.title = (isNew ? "New " : "Rename ") + item;
        request.message = "Enter a " + juce::String (isNew ? "name for the new " : "new name for the ") + item;
        request.fieldName = "name";
        request.initialText = name;
        request.okText = "OK";
        request.cancelText = withCancel ? "Cancel" : "";
        request.lookAndFeel = dialogParent != nullptr ? &dialogParent->getLookAndFeel() : nullptr;
        request.associated = dialogParent;

        juce::String text;

        if (! UserDialogs::get().askTextModal (request, text))
            return false;

        name = text.trim();
        return true;
    }

    //============================================================================== files
    juce::File PluginPresetManagerComponent::startFolder_() const
    {
        auto* prefs = preferences();
        return getExistingStartFolder (prefs != nullptr ? prefs->get (PluginResources::lastDialogDirectoryId).toString() : juce::String(),
                                       juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    }

    void PluginPresetManagerComponent::chooseFile_ (bool save, const juce::String& filter, const juce::String& proposedName,
                                                    std::function<void (const juce::File&)> chosen)
    {
        UserDialogs::FileRequest request;
        request.title = save ? "Choose destination file" : "Choose file";
        request.filters = filter;
        request.initialFile = save ? startFolder_().getChildFile (proposedName) : startFolder_();
        // A save asks before it replaces a file that exists.
        request.flags = juce::FileBrowserComponent::canSelectFiles
                      | (save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode);

        juce::Component::SafePointer<PluginPresetManagerComponent> safe (this);

        UserDialogs::get().chooseFiles (request, [safe, chosen] (const juce::Array<juce::File>& files)
        {
            if (safe == nullptr || files.isEmpty() || files.getFirst() == juce::File())
                return;

            if (auto* prefs = preferences())
                prefs->set (PluginResources::lastDialogDirectoryId, files.getFirst().getParentDirectory().getFullPathName(), 1, false);

            chosen (files.getFirst());
        });
    }

    bool PluginPresetManagerComponent::writeXmlFile_ (const juce::File& file, const juce::XmlElement& xml)
    {
        if (xml.writeTo (file))
            return true;

        showMessage ("Export failed", "The file \"" + file.getFullPathName() + "\" could not be written");
        return false;
    }

    juce::String PluginPresetManagerComponent::openFilter_ (bool banks) const
    {
        juce::String filter = banks ? "*.qvb" : "*.qvp";

        if (userManager != nullptr)
            if (auto* adapter = userManager->getImportAdapter())
                if (banks ? adapter->isActiveForBanks() : adapter->isActiveForPresets())
                    filter << ";" << (banks ? adapter->getBankFilePattern() : adapter->getPresetFilePattern());

        return filter;
    }

    void PluginPresetManagerComponent::selectBankRow_ (int bank)
    {
        if (const int row = rowOfBank_ (bank); row >= 0)
            bankList->selectRow (row, false, true);
    }

    void PluginPresetManagerComponent::selectSlotRow_ (int slot)
    {
        if (const int row = rowOfSlot_ (slot); row >= 0)
            presetList->selectRow (row, false, true);
    }

    //============================================================================== bank commands
    void PluginPresetManagerComponent::createNewBank (int position)
    {
        juce::String name ("New bank");

        if (userManager != nullptr && askForName (name, true, false, true))
            userManager->insertEmptyBank (position, name, {}, true);
    }

    void PluginPresetManagerComponent::renameBank (int bank)
    {
        if (userManager == nullptr)
            return;

        auto name = userManager->getBankName (bank);

        if (askForName (name, false, false, true))
            userManager->renameBank (bank, name, true);
    }

    void PluginPresetManagerComponent::deleteBank (int bank, bool askFirst)
    {
        if (userManager == nullptr)
            return;

        if (askFirst && ! confirm ("Delete bank", "Do you really want to delete this bank? This operation cannot be undone"))
            return;

        userManager->deleteBank (bank, true);
    }

    void PluginPresetManagerComponent::copyBankToClipboard (bool cut, int bank)
    {
        if (userManager == nullptr)
            return;

        std::unique_ptr<juce::XmlElement> xml (userManager->createBankXml (userManager->getBankId (bank), false));
        UserDialogs::get().setClipboardText (xml != nullptr ? xml->toString() : juce::String());

        if (cut && xml != nullptr)
            userManager->deleteBank (bank, true);
    }

    void PluginPresetManagerComponent::pasteBankFromClipboard (int position)
    {
        auto xml = parseText (UserDialogs::get().getClipboardText());

        if (xml == nullptr || userManager == nullptr || ! userManager->insertBank (position, std::move (xml), {}, true))
            showMessage ("Invalid bank", "The clipboard content is not a valid bank for this product");
    }

    void PluginPresetManagerComponent::importBankFromFile (int position)
    {
        chooseFile_ (false, openFilter_ (true), {}, [this, position] (const juce::File& chosen)
        {
            const auto file = withExtension (chosen, "qvb");
            auto xml = parseFile (file);

            if (xml == nullptr || userManager == nullptr || ! userManager->insertBank (position, std::move (xml), {}, true))
                showMessage ("Invalid bank", "The file does not contain a valid bank for this product");

            const int banks = userManager != nullptr && userManager->isOpen() ? userManager->getNumBanks() : 0;
            selectBankRow_ (position >= 0 ? position : banks - 1);
        });
    }

    void PluginPresetManagerComponent::exportBankToFile (int bank, bool inlineContent)
    {
        if (userManager == nullptr)
            return;

        const auto bankId = userManager->getBankId (bank);
        chooseFile_ (true, "*.qvb", legalFileName (userManager->getBankName (bank)) + ".qvb",
                     [this, bankId, inlineContent] (const juce::File& chosen)
        {
            std::unique_ptr<juce::XmlElement> xml (userManager->createBankXml (bankId, inlineContent));

            if (xml != nullptr)
                writeXmlFile_ (withExtension (chosen, "qvb"), *xml);
            else
                showMessage ("Export failed", "The bank could not be read from the database");
        });
    }

    std::unique_ptr<juce::XmlElement> PluginPresetManagerComponent::factoryBankXml_ (int factoryBank) const
    {
        if (factoryManager == nullptr || ! factoryManager->isOpen())
            return nullptr;

        return std::unique_ptr<juce::XmlElement> (factoryManager->createBankXml (factoryManager->getBankId (factoryBank), false));
    }

    void PluginPresetManagerComponent::insertFactoryBank (int position, int factoryBank)
    {
        if (factoryManager == nullptr || ! factoryManager->isOpen() || userManager == nullptr)
            return;

        auto xml = factoryBankXml_ (factoryBank);

        if (xml == nullptr || ! userManager->insertBank (position, std::move (xml), {}, true))
            showMessage ("Factory bank", "The factory bank could not be added to your banks");
    }

    void PluginPresetManagerComponent::restoreBankFromFactory (int bank, int factoryBank)
    {
        if (userManager == nullptr)
            return;

        if (! userManager->isBankEmpty (bank, false)
            && ! confirm ("Restore bank", "The current content of this bank will be entirely replaced with factory presets. Continue?"))
            return;

        // The bank is replaced in one transaction: when the factory bank cannot go in, the user
        // bank stays as it was.
        auto xml = factoryBankXml_ (factoryBank);

        if (xml == nullptr || ! userManager->replaceBank (bank, std::move (xml), {}, true))
            showMessage ("Restore bank", "The bank could not be restored from the factory bank and was left as it was");
    }

    //============================================================================== preset commands
    void PluginPresetManagerComponent::loadPresetFromSlot (int bank, int slot)
    {
        if (userManager == nullptr || processor == nullptr || userManager->isPresetEmpty (bank, slot))
            return;

        if (processor->isStateDirty() && processor->shouldConfirmLosingChanges()
            && ! confirm ("Unsaved changes", "Loading a new preset will discard unsaved changes. Continue?"))
            return;

        const auto result = processor->loadPreset (*userManager, bank, slot);

        if (result.failed())
            showMessage ("Warning", result.getErrorMessage());

        if (onPresetLoaded)
            onPresetLoaded (bank, slot);
    }

    void PluginPresetManagerComponent::savePresetToSlot (int bank, int slot)
    {
        if (userManager == nullptr || processor == nullptr || processor->getSetup() == nullptr)
            return;

        const auto& setup = *processor->getSetup();
        auto name = setup.getSourcePresetName();

        if (name.isEmpty())
            name = "New preset " + juce::String (slot + 1);

        bool saved = false;

        if (userManager->isPresetEmpty (bank, slot))
        {
            if (! askForName (name, true, true, true))
                return;

            saved = processor->savePreset (*userManager, bank, slot, name);
        }
        else
        {
            auto* prefs = preferences();
            const bool ask = prefs == nullptr || (bool) prefs->get (PluginResources::confirmOverwritingPresetId);

            if (ask && juce::String (userManager->getPresetId (bank, slot)) != setup.getSourcePresetId()
                && ! confirm ("Overwriting preset", "You are overwriting this preset, its previous content will be lost. Continue?"))
                return;

            saved = processor->savePreset (*userManager, bank, slot, userManager->getPresetName (bank, slot));
        }

        if (! saved)
            showMessage ("Warning", "The preset could not be saved");

        if (onPresetSaved)
            onPresetSaved (bank, slot);
    }

    void PluginPresetManagerComponent::insertNewPreset (int bank, int position)
    {
        if (userManager == nullptr || processor == nullptr || processor->getSetup() == nullptr)
            return;

        auto name = processor->getSetup()->getSourcePresetName();

        if (name.isEmpty())
            name = "New preset " + juce::String (position + 1);

        if (! askForName (name, true, true, true) || ! userManager->insertEmptyPreset (bank, position, true))
            return;

        if (! processor->savePreset (*userManager, bank, position, name))
            showMessage ("Warning", "The preset could not be saved");

        if (onPresetSaved)
            onPresetSaved (bank, position);
    }

    void PluginPresetManagerComponent::renamePreset (int bank, int slot)
    {
        if (userManager == nullptr)
            return;

        auto name = userManager->getPresetName (bank, slot);

        if (askForName (name, false, true, true))
            userManager->renamePreset (bank, slot, name, true);
    }

    void PluginPresetManagerComponent::clearPreset (int bank, int slot, bool askFirst)
    {
        if (userManager == nullptr)
            return;

        if (askFirst && ! confirm ("Clear preset", "Do you really want to clear this preset? This operation cannot be undone"))
            return;

        userManager->clearPreset (bank, slot, true);
    }

    void PluginPresetManagerComponent::deletePreset (int bank, int slot, bool askFirst)
    {
        if (userManager == nullptr)
            return;

        if (askFirst && ! confirm ("Delete preset", "Do you really want to delete this preset? This operation cannot be undone"))
            return;

        if (userManager->isWritable() && ! isFixedSlots_())
            userManager->removePreset (bank, slot, true, true);
    }

    void PluginPresetManagerComponent::copyPresetToClipboard (bool cut, int bank, int slot)
    {
        if (userManager == nullptr)
            return;

        if (userManager->isPresetEmpty (bank, slot))
        {
            UserDialogs::get().setClipboardText ({});
            return;
        }

        std::unique_ptr<juce::XmlElement> xml (userManager->createPresetXml (bank, slot, false));
        UserDialogs::get().setClipboardText (xml != nullptr ? xml->toString() : juce::String());

        if (! cut || xml == nullptr)
            return;

        if (isFixedSlots_())
            userManager->clearPreset (bank, slot, true);
        else if (userManager->isWritable())
            userManager->removePreset (bank, slot, true, true);
    }

    bool PluginPresetManagerComponent::storePresetFromXml_ (int bank, int slot, std::unique_ptr<juce::XmlElement> xml,
                                                            const juce::String& sourceName, const juce::String& invalidText)
    {
        const bool insert = ! isFixedSlots_();

        if (! insert && userManager != nullptr && ! userManager->isPresetEmpty (bank, slot)
            && ! confirm ("Replacing preset", "You are replacing this preset, its previous content will be lost. Continue?"))
            return false;

        if (xml == nullptr || userManager == nullptr || ! userManager->storePresetXml (insert, bank, slot, std::move (xml), sourceName, true))
            showMessage ("Invalid preset", invalidText);

        return true;
    }

    void PluginPresetManagerComponent::pastePresetFromClipboard (int bank, int slot)
    {
        storePresetFromXml_ (bank, slot, parseText (UserDialogs::get().getClipboardText()), {},
                             "The clipboard content is not a valid preset for this product");
    }

    void PluginPresetManagerComponent::importPresetFromFile (int bank, int slot)
    {
        chooseFile_ (false, openFilter_ (false), {}, [this, bank, slot] (const juce::File& chosen)
        {
            const auto file = withExtension (chosen, "qvp");

            if (! storePresetFromXml_ (bank, slot, parseFile (file), sourceNameOf (file),
                                       "The file does not contain a valid preset for this product"))
                return;

            const int banks = userManager != nullptr && userManager->isOpen() ? userManager->getNumBanks() : 0;
            const int shownBank = bank >= 0 ? bank : banks - 1;
            selectBankRow_ (shownBank);
            const int slots = userManager != nullptr && shownBank >= 0 ? userManager->getNumPresetsInBank (shownBank) : 0;
            selectSlotRow_ (slot >= 0 ? slot : slots - 1);
        });
    }

    void PluginPresetManagerComponent::exportPresetToFile (int bank, int slot, bool inlineContent)
    {
        if (userManager == nullptr)
            return;

        const auto presetId = userManager->getPresetId (bank, slot);
        chooseFile_ (true, "*.qvp", legalFileName (userManager->getPresetName (bank, slot)) + ".qvp",
                     [this, presetId, inlineContent] (const juce::File& chosen)
        {
            std::unique_ptr<juce::XmlElement> xml (userManager->createPresetXmlForId (presetId, inlineContent));

            if (xml != nullptr)
                writeXmlFile_ (withExtension (chosen, "qvp"), *xml);
            else
                showMessage ("Export failed", "The preset could not be read from the database");
        });
    }
}
