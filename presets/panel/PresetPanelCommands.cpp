// The preset panel controller's commands: the name dialog, the bank and preset commands, the clipboard, imports
// and exports, factory banks and the four popup menus. Every question, message, chooser, menu
// and clipboard access goes through the UserDialogs seam; a command that needs an answer goes
// on in the dialog's callback, in the order in which it asks.

#include "presets/panel/PluginPresetManagerController.h"
#include "presets/panel/PluginPresetManagerComponent.h"

#include "framework/base/FolderUtilities.h"
#include "framework/base/WholeFileCopy.h"
#include "plugin-core/PluginResources.h"
#include "framework/model/PreferencesSet.h"

#include <map>

namespace vq
{
    namespace
    {
        // Null when no PluginResources instance exists, and callers cope in their own way:
        // startFolder_ passes an empty path on, chooseFile_ skips remembering the folder, and
        // savePresetToSlot falls back to asking before it overwrites.
        PreferencesSet* preferences()
        {
            auto* resources = PluginResources::getInstance();
            return resources != nullptr ? resources->getPreferences() : nullptr;
        }

        // The parser's explanation in problem is dropped. Callers see only a null result and show
        // their own message, which names the clipboard or the file.
        std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
        {
            juce::String problem;
            return PresetManager::parseDocumentText (text, problem);
        }

        // A null result covers a missing file, an empty or unreadable one and text that does not
        // parse. The importing commands treat them all as invalid content, so they need only one
        // test.
        std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
        {
            juce::String text;

            // The order matters: text is read only once the file is known to exist, and the
            // assignment inside the condition keeps the content for the parse below.
            if (! file.existsAsFile() || (text = file.loadFileAsString()).isEmpty())
                return nullptr;

            return parseText (text);
        }

        // Only a name without an extension is changed. "Strings" with "qvb" becomes "Strings.qvb",
        // while "Strings.xml" stays as the user typed it. Imports use it too, so a bare name is
        // looked up with the panel's own extension.
        juce::File withExtension (const juce::File& file, const char* extension)
        {
            return file.getFileExtension().isEmpty() ? file.withFileExtension (extension) : file;
        }

        // Callers append ".qvb" or ".qvp" to the result. Without the fallback, a name made up only
        // of blanks or forbidden characters would leave a proposed file name that is nothing but
        // the extension.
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
    /** Gives the items of a popup menu their ids and keeps the action of each id: the menu's
        callback runs the action of the id it hears, once the menu has closed. */
    class PluginPresetManagerController::MenuBuilder
    {
    public:
        // Submenus must be filled through the same builder as their parent menu, because the ids
        // are unique only within one builder and the menu reports a single id for the whole tree.
        void add (juce::PopupMenu& menu, const juce::String& text, bool enabled, std::function<void()> action)
        {
            juce::PopupMenu::Item item (text);
            item.itemID = ++lastId;
            item.isEnabled = enabled;
            // The id is read from the item here, before the item itself is moved into the menu on
            // the next line.
            actions[item.itemID] = std::move (action);
            menu.addItem (std::move (item));
        }

        // A menu closed without a choice reports 0, which is never given out as an id, so the
        // lookup finds nothing and no action runs.
        void run (int chosenId) const
        {
            if (const auto found = actions.find (chosenId); found != actions.end() && found->second)
                found->second();
        }

    private:
        // Incremented before use, so the first item gets id 1. JUCE keeps 0 for "nothing chosen".
        int lastId = 0;
        std::map<int, std::function<void()>> actions;
    };

    juce::PopupMenu::Options PluginPresetManagerController::menuOptions_() const
    {
        auto options = juce::PopupMenu::Options();

        // A height of zero or less means no height was set, and the menu keeps the standard item
        // height of its look and feel.
        if (panel.menuItemHeight > 0)
            options = options.withStandardItemHeight (panel.menuItemHeight);

        return options;
    }

    // The callback holds a share of the builder, so the actions outlive the method that built the
    // menu and are still there when the user finally chooses.
    void PluginPresetManagerController::showMenu_ (const juce::PopupMenu& menu, std::shared_ptr<MenuBuilder> builder)
    {
        // The handle dies with the panel, so an action never reaches a panel that is gone.
        dialogs.keep (UserDialogs::get().showMenu (menu, menuOptions_(), [builder] (int chosen) { builder->run (chosen); }));
    }

    // This looks only for text, not for a valid bank or preset. Paste is therefore enabled for any
    // text, and the paste commands parse it and report what does not fit.
    bool PluginPresetManagerController::clipboardHasText_() const
    {
        return UserDialogs::get().getClipboardText().isNotEmpty();
    }

    // The factory manager is used here without a check, so call this only when it exists and is
    // open, as both bank menus do. The caller's builder is passed in to keep the ids distinct from
    // those of the parent menu.
    juce::PopupMenu PluginPresetManagerController::makeFactoryCreateMenu_ (MenuBuilder& builder, int position)
    {
        juce::PopupMenu sub;
        builder.add (sub, "Empty bank", true, [this, position] { createNewBank (position); });
        sub.addSeparator();

        // Banks that are not available still get an item, but a disabled one, so the user sees the
        // full factory list.
        for (int f = 0; f < panel.factoryManager->getNumBanks(); ++f)
            builder.add (sub, "From factory bank: " + panel.factoryManager->getBankName (f), panel.factoryManager->isBankAvailable (f),
                         [this, position, f] { insertFactoryBank (position, f); });

        return sub;
    }

    // Rename, restore, copy, cut and export go through the usable wrapper, which first checks that
    // the bank can be used. Create, delete, paste and import do not: they run directly with the
    // index. The alt flag only affects the export item.
    void PluginPresetManagerController::showBankMenu (int bank, bool alt)
    {
        auto builder = std::make_shared<MenuBuilder>();
        const bool factory = panel.factoryManager != nullptr && panel.factoryManager->isOpen();

        // Each action runs after the menu has closed, with the indices of this moment.
        auto usable = [this, bank] (auto command)
        {
            // The wrapper captures by value and returns a plain action without arguments, so it
            // fits the builder's std::function while the command itself receives the controller.
            return [this, bank, command]
            {
                // The check is made when the action runs, not when the menu opens, so the answer
                // is current even if the bank's state changed while the menu was up.
                if (panel.isBankUsable (bank))
                    command (*this);
                else
                    panel.bankNotUsable (bank);
            };
        };

        juce::PopupMenu menu;
        menu.setLookAndFeel (panel.menuLookAndFeel != nullptr ? panel.menuLookAndFeel : &panel.getLookAndFeel());
        builder->add (menu, "Rename", true, usable ([bank] (PluginPresetManagerController& p) { p.renameBank (bank); }));
        menu.addSeparator();

        // With an open factory manager the single item turns into a submenu that offers an empty
        // bank or a copy of a factory bank. Both insert at this bank's index.
        if (! factory)
            builder->add (menu, "Create new", true, [this, bank] { createNewBank (bank); });
        else
            menu.addSubMenu ("Create new...", makeFactoryCreateMenu_ (*builder, bank));

        builder->add (menu, "Delete", true, [this, bank] { deleteBank (bank, true); });

        if (factory)
        {
            juce::PopupMenu restore;

            for (int f = 0; f < panel.factoryManager->getNumBanks(); ++f)
                builder->add (restore, panel.factoryManager->getBankName (f), panel.factoryManager->isBankAvailable (f),
                              usable ([bank, f] (PluginPresetManagerController& p) { p.restoreBankFromFactory (bank, f); }));

            menu.addSubMenu ("Restore from factory bank...", restore);
        }

        menu.addSeparator();
        builder->add (menu, "Copy", true, usable ([bank] (PluginPresetManagerController& p) { p.copyBankToClipboard (false, bank); }));
        builder->add (menu, "Cut", true, usable ([bank] (PluginPresetManagerController& p) { p.copyBankToClipboard (true, bank); }));
        // The enabled state is fixed when the menu is built, but the clipboard is read again when
        // the action runs, so the pasted text is whatever it holds by then.
        builder->add (menu, "Paste", clipboardHasText_(), [this, bank] { pasteBankFromClipboard (bank); });
        menu.addSeparator();
        builder->add (menu, "Import from file", true, [this, bank] { importBankFromFile (bank); });
        // The alt flag changes the caption and the export together, so the item says which form of
        // the file it will write.
        builder->add (menu, alt ? "Export to file (inline XML)" : "Export to file", true,
                      usable ([bank, alt] (PluginPresetManagerController& p) { p.exportBankToFile (bank, alt); }));

        showMenu_ (menu, builder);
    }

    // No row was hit, so the commands get -1 in place of a bank index. After an import,
    // importBankFromFile takes that to mean the last bank when it selects a row.
    void PluginPresetManagerController::showBankBackgroundMenu()
    {
        auto builder = std::make_shared<MenuBuilder>();
        juce::PopupMenu menu;
        menu.setLookAndFeel (panel.menuLookAndFeel != nullptr ? panel.menuLookAndFeel : &panel.getLookAndFeel());

        if (panel.factoryManager != nullptr && panel.factoryManager->isOpen())
            menu.addSubMenu ("Create new...", makeFactoryCreateMenu_ (*builder, -1));
        else
            builder->add (menu, "Create new", true, [this] { createNewBank (-1); });

        builder->add (menu, "Import from file", true, [this] { importBankFromFile (-1); });
        menu.addSeparator();
        builder->add (menu, "Paste", clipboardHasText_(), [this] { pasteBankFromClipboard (-1); });

        showMenu_ (menu, builder);
    }

    void PluginPresetManagerController::showPresetMenu (int bank, int slot, bool alt)
    {
        if (panel.userManager == nullptr)
            return;

        auto builder = std::make_shared<MenuBuilder>();
        // Items that need content are disabled for an empty slot. The state is read as the menu
        // opens, and loading and copying test for emptiness again when they run.
        const bool filled = ! panel.userManager->isPresetEmpty (bank, slot);
        const bool fixed = isFixedSlots_();
        juce::PopupMenu menu;
        menu.setLookAndFeel (panel.menuLookAndFeel != nullptr ? panel.menuLookAndFeel : &panel.getLookAndFeel());

        // The captures copy the indices and the controller pointer, so the actions do not depend
        // on this method's locals once it has returned.
        builder->add (menu, "Rename", filled, [=] { renamePreset (bank, slot); });
        menu.addSeparator();
        builder->add (menu, "Load", filled, [=] { loadPresetFromSlot (bank, slot); });
        builder->add (menu, "Save", true, [=] { savePresetToSlot (bank, slot); });

        // With a fixed number of slots per bank a slot can only be emptied, because inserting or
        // deleting would change the count. Clear therefore takes the place of Insert and Delete.
        if (! fixed)
        {
            builder->add (menu, "Insert", true, [=] { insertNewPreset (bank, slot); });
            builder->add (menu, "Delete", true, [=] { deletePreset (bank, slot, true); });
        }
        else
        {
            builder->add (menu, "Clear", filled, [=] { clearPreset (bank, slot, true); });
        }

        menu.addSeparator();
        builder->add (menu, "Copy", filled, [=] { copyPresetToClipboard (false, bank, slot); });
        builder->add (menu, "Cut", filled, [=] { copyPresetToClipboard (true, bank, slot); });
        builder->add (menu, "Paste", clipboardHasText_(), [=] { pastePresetFromClipboard (bank, slot); });
        menu.addSeparator();
        builder->add (menu, "Import from file", true, [=] { importPresetFromFile (bank, slot); });
        builder->add (menu, alt ? "Export to file (inline XML)" : "Export to file", filled,
                      [=] { exportPresetToFile (bank, slot, alt); });

        showMenu_ (menu, builder);
    }

    // The slot is -1 since no row was hit. There is no test for a missing user manager here
    // because storePresetFromXml_, where both commands end up, handles it with a message.
    void PluginPresetManagerController::showPresetBackgroundMenu (int bank)
    {
        auto builder = std::make_shared<MenuBuilder>();
        juce::PopupMenu menu;
        menu.setLookAndFeel (panel.menuLookAndFeel != nullptr ? panel.menuLookAndFeel : &panel.getLookAndFeel());
        builder->add (menu, "Import from file", true, [=] { importPresetFromFile (bank, -1); });
        menu.addSeparator();
        builder->add (menu, "Paste", clipboardHasText_(), [=] { pastePresetFromClipboard (bank, -1); });

        showMenu_ (menu, builder);
    }

    //============================================================================== dialogs
    void PluginPresetManagerController::confirm (const juce::String& title, const juce::String& message,
                                                 std::function<void (bool)> answered, const juce::String& yesText,
                                                 const juce::String& noText)
    {
        UserDialogs::Question question;
        question.title = title;
        question.message = message;
        question.okText = yesText;
        question.cancelText = noText;
        question.lookAndFeel = panel.dialogParent != nullptr ? &panel.dialogParent->getLookAndFeel() : nullptr;
        question.associated = panel.dialogParent;
        // The call returns a handle that must be kept, since it ties the dialog to this
        // controller. The command goes on in the callback, so code after a call to confirm must
        // not expect an answer yet.
        dialogs.keep (UserDialogs::get().ask (question, [answered] (bool yes)
        {
            if (answered)
                answered (yes);
        }));
    }

    // A question with no cancel text, whose answer is ignored: closed runs whatever it was.
    // Commands use closed for steps that should wait until the user has read the message.
    void PluginPresetManagerController::showMessage (const juce::String& title, const juce::String& message,
                                                     std::function<void()> closed)
    {
        UserDialogs::Question question;
        question.title = title;
        question.message = message;
        question.okText = "OK";
        question.lookAndFeel = panel.dialogParent != nullptr ? &panel.dialogParent->getLookAndFeel() : nullptr;
        question.associated = panel.dialogParent;
        dialogs.keep (UserDialogs::get().ask (question, [closed] (bool)
        {
            if (closed)
                closed();
        }));
    }

    // The callback runs only on OK, with surrounding blanks trimmed. A cancelled dialog ends the
    // command, which is why callers change nothing before the callback.
    void PluginPresetManagerController::askForName (const juce::String& name, bool isNew, bool isPreset, bool withCancel,
                                                    std::function<void (const juce::String&)> accepted)
    {
        const juce::String item = isPreset ? "preset" : "bank";
        UserDialogs::TextRequest request;
        // The two flags put the wording together. New and preset give "New preset" with "Enter a
        // name for the new preset"; neither gives "Rename bank" with "Enter a new name for the
        // bank".
        request.title = (isNew ? "New " : "Rename ") + item;
        request.message = "Enter a " + juce::String (isNew ? "name for the new " : "new name for the ") + item;
        request.fieldName = "name";
        request.initialText = name;
        request.okText = "OK";
        request.cancelText = withCancel ? "Cancel" : "";
        request.lookAndFeel = panel.dialogParent != nullptr ? &panel.dialogParent->getLookAndFeel() : nullptr;
        request.associated = panel.dialogParent;

        dialogs.keep (UserDialogs::get().askText (request, [accepted] (bool ok, const juce::String& text)
        {
            if (ok && accepted)
                accepted (text.trim());
        }));
    }

    //============================================================================== files
    juce::File PluginPresetManagerController::startFolder_() const
    {
        auto* prefs = preferences();
        return getExistingStartFolder (prefs != nullptr ? prefs->get (PluginResources::lastDialogDirectoryId).toString() : juce::String(),
                                       juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
    }

    // The proposed name matters only for a save; an open dialog starts in the folder itself. The
    // callback runs only for a real choice, so callers need no test for a cancelled chooser.
    void PluginPresetManagerController::chooseFile_ (bool save, const juce::String& filter, const juce::String& proposedName,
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

        dialogs.keep (UserDialogs::get().chooseFiles (request, [chosen] (const juce::Array<juce::File>& files)
        {
            // A cancelled chooser delivers no file or an empty one. The command then ends without
            // a message, and the remembered folder stays as it was.
            if (files.isEmpty() || files.getFirst() == juce::File())
                return;

            // The folder is stored before the command continues, so the next dialog opens there
            // even if this import or export then fails.
            if (auto* prefs = preferences())
                prefs->set (PluginResources::lastDialogDirectoryId, files.getFirst().getParentDirectory().getFullPathName(), 1, false);

            chosen (files.getFirst());
        }));
    }

    void PluginPresetManagerController::writeXmlFile_ (const juce::File& file, const juce::XmlElement& xml)
    {
        // Whole or not at all; what a killed export of the same file left beside it goes first.
        removeAbandonedTemporaryFiles (file.getParentDirectory(), { file.getFileName() });

        // A failure is shown here and not returned, so exports can end with this call and need no
        // error handling of their own.
        if (! writeXmlFileWhole (xml, file))
            showMessage ("Export failed", "The file \"" + file.getFullPathName() + "\" could not be written");
    }

    // The panel's own pattern always comes first. An import adapter adds its pattern only if it is
    // active for the kind asked for: one that reads "*.abc" banks but no presets gives
    // "*.qvb;*.abc" for banks and plain "*.qvp" for presets.
    juce::String PluginPresetManagerController::openFilter_ (bool banks) const
    {
        juce::String filter = banks ? "*.qvb" : "*.qvp";

        if (panel.userManager != nullptr)
            if (auto* adapter = panel.userManager->getImportAdapter())
                if (banks ? adapter->isActiveForBanks() : adapter->isActiveForPresets())
                    filter << ";" << (banks ? adapter->getBankFilePattern() : adapter->getPresetFilePattern());

        return filter;
    }

    // Bank indices and list rows are separate things, so the index is translated first. A bank
    // without a row leaves the selection alone; otherwise the list scrolls to the row and drops
    // any other selection.
    void PluginPresetManagerController::selectBankRow_ (int bank)
    {
        if (const int row = panel.rowOfBank_ (bank); row >= 0)
            panel.bankList->selectRow (row, false, true);
    }

    void PluginPresetManagerController::selectSlotRow_ (int slot)
    {
        if (const int row = panel.rowOfSlot_ (slot); row >= 0)
            panel.presetList->selectRow (row, false, true);
    }

    //============================================================================== bank commands
    // Every answer reaches these commands through the controller's own dialogs, so a
    // continuation may use the controller and its panel: when the panel goes, it closes them
    // first and no answer comes.
    void PluginPresetManagerController::createNewBank (int position)
    {
        if (panel.userManager == nullptr)
            return;

        // The bank is inserted only once a name has been accepted, so cancelling leaves no unnamed
        // bank behind.
        askForName ("New bank", true, false, true, [this, position] (const juce::String& name)
        {
            panel.userManager->insertEmptyBank (position, name, {}, true);
        });
    }

    void PluginPresetManagerController::renameBank (int bank)
    {
        if (panel.userManager == nullptr)
            return;

        askForName (panel.userManager->getBankName (bank), false, false, true, [this, bank] (const juce::String& name)
        {
            panel.userManager->renameBank (bank, name, true);
        });
    }

    void PluginPresetManagerController::deleteBank (int bank, bool askFirst)
    {
        if (panel.userManager == nullptr)
            return;

        // Without the question the bank is gone when this method returns. With it, the method
        // returns at once and the deletion waits for a yes.
        if (! askFirst)
        {
            panel.userManager->deleteBank (bank, true);
            return;
        }

        confirm ("Delete bank", "Do you really want to delete this bank? This operation cannot be undone", [this, bank] (bool yes)
        {
            if (yes)
                panel.userManager->deleteBank (bank, true);
        });
    }

    void PluginPresetManagerController::copyBankToClipboard (bool cut, int bank)
    {
        if (panel.userManager == nullptr)
            return;

        // The last argument is the inline flag that exportBankToFile exposes as a choice; the
        // clipboard always gets the form that is not inline.
        std::unique_ptr<juce::XmlElement> xml (panel.userManager->createBankXml (panel.userManager->getBankId (bank), false));
        UserDialogs::get().setClipboardText (xml != nullptr ? xml->toString() : juce::String());

        // The bank is deleted only after its XML has reached the clipboard. If no XML could be
        // made, the clipboard is emptied and a cut leaves the bank in place.
        if (cut && xml != nullptr)
            panel.userManager->deleteBank (bank, true);
    }

    void PluginPresetManagerController::pasteBankFromClipboard (int position)
    {
        auto xml = parseText (UserDialogs::get().getClipboardText());

        // The tests run from left to right, so the XML is handed over only when it parsed and
        // there is a manager to take it. All three failures share one message.
        if (xml == nullptr || panel.userManager == nullptr || ! panel.userManager->insertBank (position, std::move (xml), {}, true))
            showMessage ("Invalid bank", "The clipboard content is not a valid bank for this product");
    }

    void PluginPresetManagerController::importBankFromFile (int position)
    {
        chooseFile_ (false, openFilter_ (true), {}, [this, position] (const juce::File& chosen)
        {
            const auto file = withExtension (chosen, "qvb");
            auto xml = parseFile (file);

            // Inserting at a position gives the new bank that index; a negative position stands
            // for the last bank. With -1 and five banks after the import, index 4 is selected.
            auto selectImported = [this, position]
            {
                const int banks = panel.userManager != nullptr && panel.userManager->isOpen() ? panel.userManager->getNumBanks() : 0;
                selectBankRow_ (position >= 0 ? position : banks - 1);
            };

            // The row is selected in both cases, but after a failure only once the message has
            // been closed.
            if (xml == nullptr || panel.userManager == nullptr || ! panel.userManager->insertBank (position, std::move (xml), {}, true))
                showMessage ("Invalid bank", "The file does not contain a valid bank for this product", selectImported);
            else
                selectImported();
        });
    }

    void PluginPresetManagerController::exportBankToFile (int bank, bool inlineContent)
    {
        if (panel.userManager == nullptr)
            return;

        // The id is taken before the chooser opens and the bank is found by it afterwards. A row
        // index could point to another bank if banks were inserted or removed in the meantime.
        const auto bankId = panel.userManager->getBankId (bank);
        chooseFile_ (true, "*.qvb", legalFileName (panel.userManager->getBankName (bank)) + ".qvb",
                     [this, bankId, inlineContent] (const juce::File& chosen)
        {
            // The XML is built after the choice, so a cancelled chooser costs nothing and the file
            // gets the content of the moment of writing.
            std::unique_ptr<juce::XmlElement> xml (panel.userManager->createBankXml (bankId, inlineContent));

            if (xml != nullptr)
                writeXmlFile_ (withExtension (chosen, "qvb"), *xml);
            else
                showMessage ("Export failed", "The bank could not be read from the database");
        });
    }

    // Null when there is no open factory manager or the bank gives no XML. Both callers test for
    // it and show their own message.
    std::unique_ptr<juce::XmlElement> PluginPresetManagerController::factoryBankXml_ (int factoryBank) const
    {
        if (panel.factoryManager == nullptr || ! panel.factoryManager->isOpen())
            return nullptr;

        return std::unique_ptr<juce::XmlElement> (panel.factoryManager->createBankXml (panel.factoryManager->getBankId (factoryBank), false));
    }

    void PluginPresetManagerController::insertFactoryBank (int position, int factoryBank)
    {
        if (panel.factoryManager == nullptr || ! panel.factoryManager->isOpen() || panel.userManager == nullptr)
            return;

        auto xml = factoryBankXml_ (factoryBank);

        if (xml == nullptr || ! panel.userManager->insertBank (position, std::move (xml), {}, true))
            showMessage ("Factory bank", "The factory bank could not be added to your banks");
    }

    void PluginPresetManagerController::restoreBankFromFactory (int bank, int factoryBank)
    {
        if (panel.userManager == nullptr)
            return;

        // Kept as a lambda because it runs either at once or after the question. It holds only the
        // indices and reads the factory bank when it runs, so it can be copied into the dialog's
        // callback.
        auto restore = [this, bank, factoryBank]
        {
            // The bank is replaced in one transaction: when the factory bank cannot go in, the
            // user bank stays as it was.
            auto xml = factoryBankXml_ (factoryBank);

            if (xml == nullptr || ! panel.userManager->replaceBank (bank, std::move (xml), {}, true))
                showMessage ("Restore bank", "The bank could not be restored from the factory bank and was left as it was");
        };

        // An empty bank has nothing to lose, so it is filled without a question.
        if (panel.userManager->isBankEmpty (bank, false))
        {
            restore();
            return;
        }

        confirm ("Restore bank", "The current content of this bank will be entirely replaced with factory presets. Continue?",
                 [restore] (bool yes)
        {
            if (yes)
                restore();
        });
    }

    //============================================================================== preset commands
    void PluginPresetManagerController::loadPresetFromSlot (int bank, int slot)
    {
        // An empty slot is passed over without a message, and so the sound being edited is not
        // replaced by nothing.
        if (panel.userManager == nullptr || panel.processor == nullptr || panel.userManager->isPresetEmpty (bank, slot))
            return;

        auto load = [this, bank, slot]
        {
            const auto result = panel.processor->loadPreset (*panel.userManager, bank, slot);

            // The panel's callback is told in both cases, so onPresetLoaded is no proof of
            // success. After a failure it comes only when the warning has been closed.
            auto loaded = [this, bank, slot]
            {
                if (panel.onPresetLoaded)
                    panel.onPresetLoaded (bank, slot);
            };

            if (result.failed())
                showMessage ("Warning", result.getErrorMessage(), loaded);
            else
                loaded();
        };

        // Both conditions must hold: there are unsaved changes, and the processor wants the
        // question asked. Otherwise the preset is loaded before this method returns.
        if (panel.processor->isStateDirty() && panel.processor->shouldConfirmLosingChanges())
            confirm ("Unsaved changes", "Loading a new preset will discard unsaved changes. Continue?", [load] (bool yes)
            {
                if (yes)
                    load();
            });
        else
            load();
    }

    void PluginPresetManagerController::savePresetToSlot (int bank, int slot)
    {
        if (panel.userManager == nullptr || panel.processor == nullptr || panel.processor->getSetup() == nullptr)
            return;

        const auto& setup = *panel.processor->getSetup();
        auto name = setup.getSourcePresetName();

        // The number shown counts from 1 while slots count from 0, so slot 0 proposes "New preset
        // 1". The proposal is used only when the slot is empty.
        if (name.isEmpty())
            name = "New preset " + juce::String (slot + 1);

        // Both ways of saving end here. As with loading, onPresetSaved is called even after a
        // failure, once the warning has been closed.
        auto finished = [this, bank, slot] (bool saved)
        {
            auto reported = [this, bank, slot]
            {
                if (panel.onPresetSaved)
                    panel.onPresetSaved (bank, slot);
            };

            if (! saved)
                showMessage ("Warning", "The preset could not be saved", reported);
            else
                reported();
        };

        // An empty slot needs a name but no overwrite question. A filled one keeps its name and
        // may need the question, so the two paths never ask both.
        if (panel.userManager->isPresetEmpty (bank, slot))
        {
            askForName (name, true, true, true, [this, bank, slot, finished] (const juce::String& chosenName)
            {
                finished (panel.processor->savePreset (*panel.userManager, bank, slot, chosenName));
            });
            return;
        }

        auto saveOver = [this, bank, slot, finished]
        {
            // The slot's own name is passed back in, so saving over a preset changes its content
            // without renaming it.
            finished (panel.processor->savePreset (*panel.userManager, bank, slot, panel.userManager->getPresetName (bank, slot)));
        };

        auto* prefs = preferences();
        // Without preferences the question is asked, since that is the choice that cannot lose a
        // preset unnoticed.
        const bool ask = prefs == nullptr || (bool) prefs->get (PluginResources::confirmOverwritingPresetId);

        // Saving back into the preset that the current setup names as its source is an ordinary
        // save and asks nothing. The question comes only when the ids differ, that is, when
        // another preset would be replaced.
        if (ask && juce::String (panel.userManager->getPresetId (bank, slot)) != setup.getSourcePresetId())
            confirm ("Overwriting preset", "You are overwriting this preset, its previous content will be lost. Continue?",
                     [saveOver] (bool yes)
            {
                if (yes)
                    saveOver();
            });
        else
            saveOver();
    }

    void PluginPresetManagerController::insertNewPreset (int bank, int position)
    {
        if (panel.userManager == nullptr || panel.processor == nullptr || panel.processor->getSetup() == nullptr)
            return;

        auto name = panel.processor->getSetup()->getSourcePresetName();

        if (name.isEmpty())
            name = "New preset " + juce::String (position + 1);

        askForName (name, true, true, true, [this, bank, position] (const juce::String& chosenName)
        {
            // The new empty slot has to exist before the save. If it cannot be made the command
            // stops here, because saving would otherwise overwrite the preset that already stands
            // at this position.
            if (! panel.userManager->insertEmptyPreset (bank, position, true))
                return;

            auto reported = [this, bank, position]
            {
                if (panel.onPresetSaved)
                    panel.onPresetSaved (bank, position);
            };

            if (! panel.processor->savePreset (*panel.userManager, bank, position, chosenName))
                showMessage ("Warning", "The preset could not be saved", reported);
            else
                reported();
        });
    }

    void PluginPresetManagerController::renamePreset (int bank, int slot)
    {
        if (panel.userManager == nullptr)
            return;

        askForName (panel.userManager->getPresetName (bank, slot), false, true, true, [this, bank, slot] (const juce::String& name)
        {
            panel.userManager->renamePreset (bank, slot, name, true);
        });
    }

    void PluginPresetManagerController::clearPreset (int bank, int slot, bool askFirst)
    {
        if (panel.userManager == nullptr)
            return;

        if (! askFirst)
        {
            panel.userManager->clearPreset (bank, slot, true);
            return;
        }

        confirm ("Clear preset", "Do you really want to clear this preset? This operation cannot be undone", [this, bank, slot] (bool yes)
        {
            if (yes)
                panel.userManager->clearPreset (bank, slot, true);
        });
    }

    void PluginPresetManagerController::deletePreset (int bank, int slot, bool askFirst)
    {
        if (panel.userManager == nullptr)
            return;

        // The test for a writable manager without fixed slots sits inside the lambda, so it is
        // made when the preset is removed and not when the question is asked.
        auto remove = [this, bank, slot]
        {
            if (panel.userManager->isWritable() && ! isFixedSlots_())
                panel.userManager->removePreset (bank, slot, true, true);
        };

        if (! askFirst)
        {
            remove();
            return;
        }

        confirm ("Delete preset", "Do you really want to delete this preset? This operation cannot be undone", [remove] (bool yes)
        {
            if (yes)
                remove();
        });
    }

    void PluginPresetManagerController::copyPresetToClipboard (bool cut, int bank, int slot)
    {
        if (panel.userManager == nullptr)
            return;

        // Copying an empty slot empties the clipboard instead of leaving it alone, so a later
        // paste cannot bring back something copied earlier.
        if (panel.userManager->isPresetEmpty (bank, slot))
        {
            UserDialogs::get().setClipboardText ({});
            return;
        }

        std::unique_ptr<juce::XmlElement> xml (panel.userManager->createPresetXml (bank, slot, false));
        UserDialogs::get().setClipboardText (xml != nullptr ? xml->toString() : juce::String());

        if (! cut || xml == nullptr)
            return;

        // In slot mode a cut clears the slot and the ones after it keep their places. Otherwise
        // the slot itself is removed, provided the manager can be written to.
        if (isFixedSlots_())
            panel.userManager->clearPreset (bank, slot, true);
        else if (panel.userManager->isWritable())
            panel.userManager->removePreset (bank, slot, true, true);
    }

    // The common end of paste and import. It inserts at the slot, or overwrites it when the number
    // of slots is fixed. The done callback may be empty; it runs after a successful store or once
    // the failure message is closed, but not when the user declines to replace a preset.
    void PluginPresetManagerController::storePresetFromXml_ (int bank, int slot, std::unique_ptr<juce::XmlElement> xml,
                                                             const juce::String& sourceName, const juce::String& invalidText,
                                                             std::function<void()> done)
    {
        const bool insert = ! isFixedSlots_();
        // Shared, so that the store can wait for the answer in a copyable callback.
        auto element = std::make_shared<std::unique_ptr<juce::XmlElement>> (std::move (xml));

        // This may run only once, because it moves the XML out of the shared holder. The null
        // tests come first, so the XML is given away only when there is a manager to receive it.
        auto store = [this, insert, bank, slot, element, sourceName, invalidText, done]
        {
            if (*element == nullptr || panel.userManager == nullptr
                || ! panel.userManager->storePresetXml (insert, bank, slot, std::move (*element), sourceName, true))
                showMessage ("Invalid preset", invalidText, done);
            else if (done)
                done();
        };

        // Only overwriting a filled slot loses anything, so inserting and filling an empty slot go
        // ahead without a question.
        if (! insert && panel.userManager != nullptr && ! panel.userManager->isPresetEmpty (bank, slot))
            confirm ("Replacing preset", "You are replacing this preset, its previous content will be lost. Continue?",
                     [store] (bool yes)
            {
                if (yes)
                    store();
            });
        else
            store();
    }

    // Clipboard text has no file behind it, so there is no source name to pass, and no row is
    // selected afterwards.
    void PluginPresetManagerController::pastePresetFromClipboard (int bank, int slot)
    {
        storePresetFromXml_ (bank, slot, parseText (UserDialogs::get().getClipboardText()), {},
                             "The clipboard content is not a valid preset for this product", {});
    }

    void PluginPresetManagerController::importPresetFromFile (int bank, int slot)
    {
        chooseFile_ (false, openFilter_ (false), {}, [this, bank, slot] (const juce::File& chosen)
        {
            const auto file = withExtension (chosen, "qvp");

            storePresetFromXml_ (bank, slot, parseFile (file), sourceNameOf (file),
                                 "The file does not contain a valid preset for this product", [this, bank, slot]
            {
                const int banks = panel.userManager != nullptr && panel.userManager->isOpen() ? panel.userManager->getNumBanks() : 0;
                // Negative indices stand for the last entry, here and for the slot below. With
                // bank 2, slot -1 and seven slots after the import, bank 2 and slot 6 are
                // selected.
                const int shownBank = bank >= 0 ? bank : banks - 1;
                // The bank is selected before the slot because the preset list shows the slots of
                // the chosen bank, and the slot's row has to be looked up in that list.
                selectBankRow_ (shownBank);
                // The slots are counted only for a real bank; with no banks at all shownBank is -1
                // and the count stays 0.
                const int slots = panel.userManager != nullptr && shownBank >= 0 ? panel.userManager->getNumPresetsInBank (shownBank) : 0;
                selectSlotRow_ (slot >= 0 ? slot : slots - 1);
            });
        });
    }

    void PluginPresetManagerController::exportPresetToFile (int bank, int slot, bool inlineContent)
    {
        if (panel.userManager == nullptr)
            return;

        // As with banks, the preset is remembered by id while the chooser is open, so the export
        // does not depend on the slot's index staying the same.
        const auto presetId = panel.userManager->getPresetId (bank, slot);
        chooseFile_ (true, "*.qvp", legalFileName (panel.userManager->getPresetName (bank, slot)) + ".qvp",
                     [this, presetId, inlineContent] (const juce::File& chosen)
        {
            std::unique_ptr<juce::XmlElement> xml (panel.userManager->createPresetXmlForId (presetId, inlineContent));

            if (xml != nullptr)
                writeXmlFile_ (withExtension (chosen, "qvp"), *xml);
            else
                showMessage ("Export failed", "The preset could not be read from the database");
        });
    }
}
