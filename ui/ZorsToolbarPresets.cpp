// The top bar's preset buttons: previous and next, loading after the unsaved-changes question,
// SAVE and SAVE AS with the name dialog, and the alerts every top-bar command uses. What they
// load and write is the navigator's decision; the dialogs are the bar's.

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
void ZorsToolbar::askConfirmationIn_ (vq::OpenDialogs& keeper, const juce::String& title, const juce::String& message,
                                      const juce::String& yesText, const juce::String& noText,
                                      std::function<void (bool)> answered)
{
    // The handler gets both answers, true for yes and false for no, and an empty handler is
    // allowed. What ask returns goes to the keeper, so the caller's choice of keeper decides which
    // group of open dialogs this one belongs to.
    vq::UserDialogs::Question question;
    question.title = title;
    question.message = message;
    question.okText = yesText;
    question.cancelText = noText;
    question.lookAndFeel = ZorsAlertWindowLookAndFeel::getInstance();
    question.associated = &editor;
    keeper.keep (vq::UserDialogs::get().ask (question, [answered = std::move (answered)] (bool yes)
    {
        if (answered)
            answered (yes);
    }));
}

void ZorsToolbar::showMessageIn_ (vq::OpenDialogs& keeper, const juce::String& title, const juce::String& message,
                                  const juce::String& buttonText, std::function<void()> then)
{
    // No cancel text is set and the answer is ignored, so the follow-up runs whichever way the
    // dialog reports its end. Code that has to tell yes from no needs askConfirmationIn_ instead.
    vq::UserDialogs::Question question;
    question.title = title;
    question.message = message;
    question.okText = buttonText;
    question.lookAndFeel = ZorsAlertWindowLookAndFeel::getInstance();
    question.associated = &editor;
    keeper.keep (vq::UserDialogs::get().ask (question, [then = std::move (then)] (bool)
    {
        if (then)
            then();
    }));
}

void ZorsToolbar::confirmLosingChangesIn_ (vq::OpenDialogs& keeper, const juce::String& message, std::function<void()> proceed)
{
    // The action runs at once, inside this call, when there is nothing to lose or the question is
    // switched off. Otherwise it runs later from the dialog's answer, after this method has
    // returned, so it must not hold references to the caller's locals. Any answer but yes drops
    // it.
    auto& core = core_();

    if (! core.isStateDirty() || ! core.shouldConfirmLosingChanges())
    {
        proceed();
        return;
    }

    askConfirmationIn_ (keeper, "Unsaved changes", message, "Yes", "No", [proceed = std::move (proceed)] (bool yes)
    {
        if (yes)
            proceed();
    });
}

void ZorsToolbar::askPresetNameIn_ (vq::OpenDialogs& keeper, bool rename, const juce::String& initialText,
                                    std::function<void (const juce::String&)> named)
{
    // The dialog reopens itself through this same method until the name is usable or the user
    // cancels. The named handler is called without a check for being empty, so callers must pass a
    // real one.
    vq::UserDialogs::TextRequest request;
    request.title = rename ? "Rename preset" : "New preset";
    request.message = rename ? "Enter a new name for the preset" : "Enter the name for the new preset";
    request.fieldName = "name";
    request.initialText = initialText;
    request.maxLength = maxPresetNameLength;
    request.lookAndFeel = ZorsAlertWindowLookAndFeel::getInstance();
    request.associated = &editor;

    // The keeper is captured by reference because a rejected name opens the next dialog in it. It
    // therefore has to live at least as long as the dialog's callback.
    keeper.keep (vq::UserDialogs::get().askText (request, [this, &keeper, rename, named = std::move (named)] (bool accepted,
                                                                                                               const juce::String& text)
    {
        if (! accepted)
            return;

        // Cleaning comes before the check, so the string that is checked is exactly the one handed
        // on to be stored.
        const auto name = ZorsPresetNavigator::cleanName (text, maxPresetNameLength);
        const auto check = ZorsPresetNavigator::checkName (name, ZorsCore::initialPresetName);

        // A blank name gets no alert, the question simply comes back. It is filled with the text
        // as typed, not the cleaned name.
        if (check == ZorsPresetNavigator::NameCheck::blank)
        {
            askPresetNameIn_ (keeper, rename, text, named);
            return;
        }

        // The name dialog returns only after the alert has been closed, again with the typed text,
        // so the user can correct it instead of starting over.
        if (check == ZorsPresetNavigator::NameCheck::reserved)
        {
            showMessageIn_ (keeper, "Reserved name",
                            quoted (name) + " is a reserved name and it cannot be used for a regular preset", "OK",
                            [this, &keeper, rename, text, named] { askPresetNameIn_ (keeper, rename, text, named); });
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

    // Bank and preset are captured by value because the answer may come after this method has
    // returned. For the same reason the manager is tested again inside the action.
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

    // Without a neighbour to go to, nothing happens. With one, the step takes the same path as a
    // direct load and so asks about unsaved changes too.
    if (const auto target = navigator.adjacent (next, sourcePresetName_(), sourcePresetId_()))
        performPresetLoad_ (target->bank, target->preset);
}

//==============================================================================
bool ZorsToolbar::saveInto_ (int bank, int preset, const juce::String& name)
{
    // A missing manager and a failed write end in the same alert. Callers use the returned value
    // to decide whether their saved handler may run, and need not show an error of their own.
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

    // Here saved is captured by reference, which holds only because store is called before this
    // method returns. It must not be kept or handed to a dialog.
    const auto store = [this, &saved] (int bank, int preset, const juce::String& name)
    {
        if (saveInto_ (bank, preset, name) && saved)
            saved();
    };

    // A preset that still has a slot to go back to is written there under its present name,
    // without any dialog.
    if (const auto target = navigator.saveTarget (sourcePresetName_(), sourcePresetId_()))
        return store (target->bank, target->preset, sourcePresetName_());

    // With no such slot the user has to name a new preset. The handler is moved on only here, on
    // the path where store has not been used.
    performPresetSaveAs_ (std::move (saved));
}

void ZorsToolbar::performPresetSaveAs_ (std::function<void()> saved)
{
    if (presetManager == nullptr)
        return;

    const auto initialText = ZorsPresetNavigator::saveAsInitialText (sourcePresetName_(), ZorsCore::initialPresetName,
                                                                      juce::Time::getCurrentTime());

    // The false asks for the wording of a new preset, not of a rename. The name that arrives has
    // already been cleaned and is neither blank nor reserved.
    askPresetName_ (false, initialText, [this, saved = std::move (saved)] (const juce::String& name)
    {
        saveAsNamed_ (name, saved);
    });
}

void ZorsToolbar::saveAsNamed_ (const juce::String& name, std::function<void()> saved)
{
    // The name dialog has been open since the last test, so the manager is tested again.
    if (presetManager == nullptr)
        return;

    auto* prefs = preferences_();
    // Without preferences to read, the cautious choice applies and overwriting is confirmed.
    const bool confirm = prefs == nullptr || (bool) prefs->get (vq::PluginResources::confirmOverwritingPresetId);
    const auto decision = navigator.decideSaveAs (name, sourcePresetId_(), confirm);
    const int bank = decision.slot.bank, slot = decision.slot.preset;

    if (decision.kind == ZorsPresetNavigator::SaveAs::nameInUse)
    {
        showMessage_ ("Name in use",
                      "There is already a preset named " + quoted (decision.existingName)
                          + ". Names that differ only in letter case count as the same: type the name exactly as "
                          + quoted (decision.existingName) + " to overwrite that preset, or choose another name.",
                      "OK");
        return;
    }

    if (decision.kind == ZorsPresetNavigator::SaveAs::overwrite)
    {
        // Everything is captured by value, the saved handler included, since this may run from the
        // confirmation's answer, long after saveAsNamed_ has returned.
        const auto overwrite = [this, bank, slot, name, saved]
        {
            if (saveInto_ (bank, slot, name) && saved)
                saved();
        };

        if (! decision.needsConfirmation)
            return overwrite();

        askConfirmation_ ("Overwriting preset",
                          "You are overwriting " + quoted (name) + ", its previous content will be lost. Continue?", "Yes",
                          "No", [overwrite] (bool yes)
                          {
                              if (yes)
                                  overwrite();
                          });
        return;
    }

    // A database that is closed, read-only or of fixed size takes no new slot: stop before
    // anything claims that the preset was saved.
    if (! presetManager->insertEmptyPreset (bank, slot, true) || presetManager->getNumPresetsInBank (bank) <= slot)
    {
        // The slot counts as made only if the insertion reports success and the bank really
        // reaches it. For slot 12 a count of 12 is still a failure, while 13 is enough.
        showMessage_ ("Save error", "Nothing was saved: there is no room for a new preset " + quoted (name) + ".\n"
                                        + databaseProblem_(),
                      "OK");
        return;
    }

    // The new slot has to exist before it is written. On failure saveInto_ has already shown the
    // alert, so only the empty slot is left to undo.
    if (! saveInto_ (bank, slot, name))
    {
        // Leave the bank as it was rather than with an unnamed empty slot.
        presetManager->deletePreset (bank, slot, true);
        return;
    }

    if (saved)
        saved();
}
