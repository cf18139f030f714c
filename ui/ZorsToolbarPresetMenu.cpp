// The preset menu of simple mode: the presets of the first bank by name, renaming and deleting
// the current one, and the initial preset (saving the state as it, restoring and loading it).

#include "ui/ZorsToolbarMenus.h"

#include "ui/ZorsToolbar.h"
#include "widgets/MouseClicks.h"
#include "widgets/UserDialogs.h"

namespace
{
    // The fixed ids must stay below firstPresetItem, because presetMenuItemChosen_ reads every id
    // from there upwards as a preset.
    constexpr auto renameItem = ZorsToolbar::renameItem;
    constexpr auto deleteItem = ZorsToolbar::deleteItem;
    constexpr auto saveInitialItem = ZorsToolbar::saveInitialItem;
    constexpr auto restoreInitialItem = ZorsToolbar::restoreInitialItem;
    constexpr auto loadInitialItem = ZorsToolbar::loadInitialItem;
    constexpr auto firstPresetItem = ZorsToolbar::firstPresetItem;

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    /** Writes the processor's preset content to the file as the core's own state files are
        written (whole or not at all); with markSaved the state becomes clean and its source
        the given name and id. */
    juce::Result writeStateToFile (ZorsCore& processor, const juce::File& file, bool markSaved,
                                   const juce::String& presetName, const juce::String& presetId)
    {
        return processor.saveStateToFile (file, markSaved, presetName, presetId);
    }

    /** Copies a file over another through a temporary file beside it, so the target is
        either the old file or a whole copy, never a part of one. */
    bool copyWhole (const juce::File& source, const juce::File& target)
    {
        // Checked before the temporary file is set up, so a missing source leaves the target as it
        // was.
        if (! source.existsAsFile())
            return false;

        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        // The target is replaced only if the copy succeeded; the && keeps a failed copy from
        // reaching it.
        return source.copyFileTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
    }
}

void ZorsToolbarMenus::popupPresetMenu_()
{
    // Negative when the state's source is not a preset in the name map; Rename and Delete are then
    // disabled and no preset is marked as current.
    const int current = findInNameMap_ (sourcePresetName_());
    auto& core = core_();
    const auto& initialName = ZorsCore::initialPresetName;
    const bool optionHeld = vq::isOptionHeld (juce::ModifierKeys::currentModifiers);

    juce::PopupMenu menu;
    menu.addItem (renameItem, "Rename", current >= 0);
    menu.addItem (deleteItem, "Delete", current >= 0);

    // Offered only with Alt held and only if there is a default file to copy from.
    if (optionHeld && core.getDefaultStateFile().existsAsFile())
        menu.addItem (restoreInitialItem, "Restore " + initialName + " to default settings");

    menu.addItem (saveInitialItem, "Save as " + initialName);
    menu.addSeparator();
    menu.addItem (loadInitialItem, initialName, core.getInitialStateFile().existsAsFile());
    menu.addSeparator();

    // The id carries the preset's index: index 3 becomes firstPresetItem + 3, and
    // presetMenuItemChosen_ subtracts firstPresetItem to get 3 back.
    for (const auto& [name, index] : bar.navigator.getNameMap())
        menu.addItem (firstPresetItem + index, name, true, index == current);

    menu.setLookAndFeel (ZorsPopupMenuLookAndFeel::getInstance());
    // The index is captured along with the callback, so Rename and Delete act on the preset that
    // was current when the menu opened.
    dialogs.keep (vq::UserDialogs::get().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (bar.openMenuButton.get()),
                                                   [this, current] (int chosen) { presetMenuItemChosen_ (chosen, current); }));
}

void ZorsToolbarMenus::presetMenuItemChosen_ (int chosen, int current)
{
    // Presets are tested first, as their ids have no upper limit here. An id that matches no
    // branch, such as that of a dismissed menu, does nothing.
    if (chosen >= firstPresetItem)
    {
        bar.performPresetLoad_ (0, chosen - firstPresetItem);
    }
    else if (chosen == renameItem && current >= 0)
    {
        performPresetRename_ (current, [this] (const juce::String& name)
        {
            // The loaded state follows the rename: its source takes the new name and keeps its id.
            core_().setPresetSource ({}, name, sourcePresetId_(), true);
        });
    }
    else if (chosen == deleteItem && current >= 0)
    {
        performPresetDelete_ (current, [this]
        {
            auto& core = core_();
            // The state stays loaded after its preset is gone. It keeps the name but loses the id,
            // and is marked dirty because the bank no longer holds its content.
            core.setPresetSource ({}, sourcePresetName_(), {}, true);
            core.setStateDirty (true, true);
        });
    }
    else if (chosen == saveInitialItem)
    {
        performInitialPresetSave_();
    }
    else if (chosen == restoreInitialItem)
    {
        performInitialPresetRestore_();
    }
    else if (chosen == loadInitialItem)
    {
        performInitialPresetLoad_();
    }
}

// Asks for a name, refuses one that another preset uses, then renames in the first bank. The
// renamed callback runs only after success; a clash or a failed rename ends with a message
// instead.
void ZorsToolbarMenus::performPresetRename_ (int index, std::function<void (const juce::String&)> renamed)
{
    if (presetManager == nullptr)
        return;

    // A copy, although the getter's name speaks of a reference: the error message needs the old
    // name after the rename was tried.
    const auto oldName = presetManager->getPresetNameReference (0, index);

    askPresetName_ (true, oldName, [this, index, oldName, renamed = std::move (renamed)] (const juce::String& name)
    {
        if (presetManager == nullptr)
            return;

        // Two presets whose names differ only in letter case would share one entry of the
        // menu and of previous/next, so one of them would drop out of both.
        const int other = findOtherPresetNamed_ (name, index);

        if (other >= 0)
        {
            showMessage_ ("Name in use",
                          "There is already a preset named " + quoted (presetManager->getPresetNameReference (0, other))
                              + ". Names that differ only in letter case count as the same.",
                          "OK");
            return;
        }

        if (! presetManager->renamePreset (0, index, name, true))
        {
            showMessage_ ("Rename error", "The preset " + quoted (oldName) + " keeps its name.\n" + databaseProblem_(), "OK");
            return;
        }

        if (renamed)
            renamed (name);
    });
}

// Deletes from the first bank after a confirmation; the deleted callback runs only if the manager
// reports success. The index is captured before the question, so the bank's order must not change
// until it is answered.
void ZorsToolbarMenus::performPresetDelete_ (int index, std::function<void()> deleted)
{
    if (presetManager == nullptr)
        return;

    // Taken before the question, so that a later error message can still name the preset.
    const auto name = presetManager->getPresetName (0, index);

    askConfirmation_ ("Delete preset", "You are deleting " + quoted (name) + ", its content will be lost. Continue?", "Yes",
                      "No", [this, index, name, deleted = std::move (deleted)] (bool yes)
    {
        if (! yes || presetManager == nullptr)
            return;

        if (! presetManager->deletePreset (0, index, true))
        {
            showMessage_ ("Delete error", "The preset " + quoted (name) + " was not deleted.\n" + databaseProblem_(), "OK");
            return;
        }

        if (deleted)
            deleted();
    });
}

void ZorsToolbarMenus::performInitialPresetSave_()
{
    const auto& initialName = ZorsCore::initialPresetName;

    // Asked whether or not an initial preset file exists yet.
    askConfirmation_ ("Overwriting " + initialName,
                      "You are overwriting the " + initialName + ", its previous content will be lost. Continue?", "Yes",
                      "No", [this] (bool yes)
    {
        if (! yes)
            return;

        auto& core = core_();
        // Saving counts as a normal save: the state becomes clean and takes the initial preset's
        // name, with no id because it is not a preset of the bank.
        const auto result = writeStateToFile (core, core.getInitialStateFile(), true, ZorsCore::initialPresetName, {});

        if (result.failed())
            showMessage_ ("Save error", result.getErrorMessage(), "OK");
    });
}

void ZorsToolbarMenus::performInitialPresetRestore_()
{
    const auto& initialName = ZorsCore::initialPresetName;

    askConfirmation_ ("Restore " + initialName,
                      "You are restoring the " + initialName
                          + " to its default state, its previous content will be lost. Continue?",
                      "Yes", "No", [this] (bool yes)
    {
        if (! yes)
            return;

        auto& core = core_();

        // Only the file is replaced. The loaded state stays as it is until the initial preset is
        // loaded through performInitialPresetLoad_.
        if (! copyWhole (core.getDefaultStateFile(), core.getInitialStateFile()))
            showMessage_ ("Restore error", "Unable to restore default content for initial preset", "OK");
    });
}

void ZorsToolbarMenus::performInitialPresetLoad_()
{
    confirmLosingChanges_ ("Loading a new preset will discard unsaved changes. Continue?", [this]
    {
        // The file is looked up and read only once the user has agreed. If it has vanished since
        // the menu opened, the failure is left to the returned result.
        const auto result = core_().loadStateFromFile (core_().getInitialStateFile(), ZorsCore::initialPresetName, {});

        if (result.failed())
            showMessage_ ("Load error", result.getErrorMessage(), "OK");
    });
}
