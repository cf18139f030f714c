// The top bar's preset buttons: previous and next, loading after the unsaved-changes question,
// SAVE and SAVE AS with the name dialog, and the alerts every top-bar command uses.

#include "ui/RangeTraverser.h"
#include "ui/ZorsToolbar.h"
#include "widgets/UserDialogs.h"

#include "plugin-core/PluginResources.h"

namespace
{
    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }
}

//==============================================================================
void ZorsToolbar::askConfirmation_ (const juce::String& title, const juce::String& message, const juce::String& yesText,
                                    const juce::String& noText, std::function<void (bool)> answered)
{
    vq::UserDialogs::Question question;
    question.title = title;
    question.message = message;
    question.okText = yesText;
    question.cancelText = noText;
    question.lookAndFeel = ZorsAlertWindowLookAndFeel::getInstance();
    question.associated = &editor;
    dialogs.keep (vq::UserDialogs::get().ask (question, [answered = std::move (answered)] (bool yes)
    {
        if (answered)
            answered (yes);
    }));
}

void ZorsToolbar::showMessage_ (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                                std::function<void()> then)
{
    vq::UserDialogs::Question question;
    question.title = title;
    question.message = message;
    question.okText = buttonText;
    question.lookAndFeel = ZorsAlertWindowLookAndFeel::getInstance();
    question.associated = &editor;
    dialogs.keep (vq::UserDialogs::get().ask (question, [then = std::move (then)] (bool)
    {
        if (then)
            then();
    }));
}

void ZorsToolbar::confirmLosingChanges_ (const juce::String& message, std::function<void()> proceed)
{
    auto& core = core_();

    if (! core.isStateDirty() || ! core.shouldConfirmLosingChanges())
    {
        proceed();
        return;
    }

    askConfirmation_ ("Unsaved changes", message, "Yes", "No", [proceed = std::move (proceed)] (bool yes)
    {
        if (yes)
            proceed();
    });
}

void ZorsToolbar::askPresetName_ (bool rename, const juce::String& initialText, std::function<void (const juce::String&)> named)
{
    vq::UserDialogs::TextRequest request;
    request.title = rename ? "Rename preset" : "New preset";
    request.message = rename ? "Enter a new name for the preset" : "Enter the name for the new preset";
    request.fieldName = "name";
    request.initialText = initialText;
    request.maxLength = maxPresetNameLength;
    request.lookAndFeel = ZorsAlertWindowLookAndFeel::getInstance();
    request.associated = &editor;

    dialogs.keep (vq::UserDialogs::get().askText (request, [this, rename, named = std::move (named)] (bool accepted,
                                                                                                        const juce::String& text)
    {
        if (! accepted)
            return;

        // The field takes no more; text from elsewhere is held to the same length.
        const auto name = text.trim().substring (0, maxPresetNameLength).trim();

        if (name.isEmpty())
        {
            askPresetName_ (rename, text, named);
            return;
        }

        if (name.equalsIgnoreCase (ZorsCore::initialPresetName))
        {
            showMessage_ ("Reserved name", quoted (name) + " is a reserved name and it cannot be used for a regular preset",
                          "OK", [this, rename, text, named] { askPresetName_ (rename, text, named); });
            return;
        }

        named (name);
    }));
}

//==============================================================================
void ZorsToolbar::performPresetLoad_ (int bank, int preset)
{
    if (presetManager == nullptr)
        return;

    confirmLosingChanges_ ("Loading a new preset will discard unsaved changes. Continue?", [this, bank, preset]
    {
        // A failed load leaves the state as it was and says nothing.
        if (presetManager != nullptr)
            core_().loadPreset (*presetManager, bank, preset);
    });
}

void ZorsToolbar::performPresetLoadOfAdjacent_ (bool next)
{
    if (presetManager == nullptr)
        return;

    if (! bankMode_())
    {
        const auto name = sourcePresetName_();

        if (presetNameMap.empty())
            return;

        // The source name must match a key exactly; otherwise the walk starts at an end.
        int target = -1;

        if (next)
        {
            auto target_it = presetNameMap.begin();

            for (auto it = presetNameMap.begin(); name.isNotEmpty() && it != presetNameMap.end(); ++it)
            {
                if (it->first == name)
                {
                    target_it = std::next (it) == presetNameMap.end() ? presetNameMap.begin() : std::next (it);
                    break;
                }
            }

            target = target_it->second;
        }
        else
        {
            auto target_it = std::prev (presetNameMap.end());

            for (auto it = presetNameMap.rbegin(); name.isNotEmpty() && it != presetNameMap.rend(); ++it)
            {
                if (it->first == name)
                {
                    const auto match = std::prev (it.base());
                    target_it = match == presetNameMap.begin() ? std::prev (presetNameMap.end()) : std::prev (match);
                    break;
                }
            }

            target = target_it->second;
        }

        performPresetLoad_ (0, target);
        return;
    }

    const auto id = sourcePresetId_();
    int bank = -1, preset = -1;

    if (id.isEmpty() || ! presetManager->findPresetById (id.getLargeIntValue(), bank, preset))
        return;

    auto* manager = presetManager;
    const trel::RangeTraverser<trel::RangeTraverser<>> traverser (
        trel::RangeTraverser<> (manager->getNumBanks()),
        [manager] (int b) { return juce::Range<int> (0, juce::jmax (0, manager->getNumPresetsInBank (b))); });

    if (traverser.step (next, preset, bank, [manager] (int p, int b) { return ! manager->isPresetEmpty (b, p); }))
        performPresetLoad_ (bank, preset);
}

//==============================================================================
bool ZorsToolbar::saveInto_ (int bank, int preset, const juce::String& name)
{
    if (presetManager != nullptr && core_().savePreset (*presetManager, bank, preset, name))
        return true;

    showMessage_ ("Save error", "Nothing was saved: the preset " + quoted (name) + " could not be stored.\n" + databaseProblem_(),
                  "OK");
    return false;
}

void ZorsToolbar::performPresetSave_ (std::function<void()> saved)
{
    if (presetManager == nullptr)
        return;

    const auto store = [this, &saved] (int bank, int preset, const juce::String& name)
    {
        if (saveInto_ (bank, preset, name) && saved)
            saved();
    };

    if (bankMode_())
    {
        const auto id = sourcePresetId_();
        int bank = -1, preset = -1;

        if (id.isNotEmpty() && presetManager->findPresetById (id.getLargeIntValue(), bank, preset))
            return store (bank, preset, sourcePresetName_());

        return performPresetSaveAs_ (std::move (saved));
    }

    const auto name = sourcePresetName_();
    int index = findInNameMap_ (name);

    // Names that differ only in case share one map entry, which holds the last of them: the
    // slot the state came from is the one to overwrite, not another preset of that name.
    const auto id = sourcePresetId_();
    int bank = -1, preset = -1;

    if (index >= 0 && id.isNotEmpty() && presetManager->findPresetById (id.getLargeIntValue(), bank, preset) && bank == 0
        && presetManager->getPresetNameReference (0, preset) == name)
        index = preset;

    if (index >= 0)
        return store (0, index, name);

    performPresetSaveAs_ (std::move (saved));
}

void ZorsToolbar::performPresetSaveAs_ (std::function<void()> saved)
{
    if (presetManager == nullptr)
        return;

    auto initialText = sourcePresetName_();

    if (initialText.isEmpty() || initialText.equalsIgnoreCase (ZorsCore::initialPresetName))
        initialText = juce::Time::getCurrentTime().toString (true, true, true, false);

    askPresetName_ (false, initialText, [this, saved = std::move (saved)] (const juce::String& name)
    {
        saveAsNamed_ (name, saved);
    });
}

void ZorsToolbar::saveAsNamed_ (const juce::String& name, std::function<void()> saved)
{
    if (presetManager == nullptr)
        return;

    int bank = 0;

    if (bankMode_())
    {
        const auto id = sourcePresetId_();
        int foundBank = -1, foundPreset = -1;

        if (id.isNotEmpty() && presetManager->findPresetById (id.getLargeIntValue(), foundBank, foundPreset))
            bank = foundBank;
    }

    const int end = presetManager->getNumPresetsInBank (bank);

    if (! bankMode_() && ! presetNameMap.empty())
    {
        const int existing = findInNameMap_ (name);

        if (existing >= 0 && existing < end)
        {
            // Overwriting is for the same name; one that differs only in letter case would
            // make two presets that the menu and the buttons cannot tell apart.
            const auto& existingName = presetManager->getPresetNameReference (0, existing);

            if (existingName != name)
            {
                showMessage_ ("Name in use",
                              "There is already a preset named " + quoted (existingName)
                                  + ". Names that differ only in letter case count as the same: type the name exactly as "
                                  + quoted (existingName) + " to overwrite that preset, or choose another name.",
                              "OK");
                return;
            }

            const auto overwrite = [this, bank, existing, name, saved]
            {
                if (saveInto_ (bank, existing, name) && saved)
                    saved();
            };

            auto* prefs = preferences_();
            const bool confirm = prefs == nullptr || (bool) prefs->get (vq::PluginResources::confirmOverwritingPresetId);

            if (! confirm)
                return overwrite();

            askConfirmation_ ("Overwriting preset",
                              "You are overwriting " + quoted (name) + ", its previous content will be lost. Continue?",
                              "Yes", "No", [overwrite] (bool yes)
                              {
                                  if (yes)
                                      overwrite();
                              });
            return;
        }
    }

    // A database that is closed, read-only or of fixed size takes no new slot: stop before
    // anything claims that the preset was saved.
    if (! presetManager->insertEmptyPreset (bank, end, true) || presetManager->getNumPresetsInBank (bank) <= end)
    {
        showMessage_ ("Save error", "Nothing was saved: there is no room for a new preset " + quoted (name) + ".\n"
                                        + databaseProblem_(),
                      "OK");
        return;
    }

    if (! saveInto_ (bank, end, name))
    {
        // Leave the bank as it was rather than with an unnamed empty slot.
        presetManager->deletePreset (bank, end, true);
        return;
    }

    if (saved)
        saved();
}
