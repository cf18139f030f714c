// The main menu behind the burger button: version, manual, preferences, audio settings, the
// folders (with Alt), a new note, the state through the clipboard, and preset files.

#include "ui/ZorsToolbar.h"
#include "widgets/SnowWhiteTheme.h"
#include "widgets/MouseClicks.h"
#include "widgets/UserDialogs.h"

#include "framework/base/FolderUtilities.h"
#include "framework/core/PluginCore.h"
#include "framework/core/PluginResources.h"
#include "framework/model/PluginCatalog.h"
#include "framework/standalone/PluginStandaloneWindow.h"
#include "product/ZorsResources.h"

namespace
{
    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    /** The first child element whose tag is the name in any letter case. */
    const juce::XmlElement* childNamedIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    }

    /** The clipboard's text as a state of an effect of this catalogue, or null. */
    std::unique_ptr<juce::XmlElement> stateFromClipboardText (const juce::String& text)
    {
        if (text.isEmpty())
            return nullptr;

        // The checks of every state from outside, so that the element can be written as
        // binary XML when it is pasted.
        juce::String problem;
        auto element = vq::PluginCore::readStateText (text, problem);

        if (element == nullptr)
            return nullptr;

        auto* resources = vq::PluginResources::getInstance();
        auto* catalog = resources != nullptr ? resources->getCatalog() : nullptr;
        auto* effect = childNamedIgnoringCase (*element, "effect");

        if (catalog == nullptr || effect == nullptr || ! catalog->hasEffect (effect->getStringAttribute ("id")))
            return nullptr;

        return element;
    }

    /** The item ids of the main menu; each item also carries its action. */
    enum MainMenuItem
    {
        versionItem = 1, manualItem, preferencesItem, audioSettingsItem, revealDataItem, revealApplicationItem,
        addScribbleItem, copyStateItem, pasteStateItem, exportStateItem, exportAllItem, importItem
    };

    void addAction (juce::PopupMenu& menu, int id, const juce::String& text, std::function<void()> action,
                    bool enabled = true, bool ticked = false)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isEnabled = enabled;
        item.isTicked = ticked;
        item.action = std::move (action);
        menu.addItem (std::move (item));
    }
}

void ZorsToolbar::popupBurgerMenu_()
{
    const bool optionHeld = vq::isOptionHeld (juce::ModifierKeys::currentModifiers);
    auto& core = core_();
    juce::Component::SafePointer<ZorsToolbar> bar (this);
    const auto whileAlive = [bar] (std::function<void (ZorsToolbar&)> action)
    {
        return [bar, action]
        {
            if (auto* b = bar.getComponent())
                action (*b);
        };
    };

    juce::PopupMenu menu;
    addAction (menu, versionItem, "Ver. " + core.getVersionText (optionHeld), whileAlive ([] (ZorsToolbar& b) { b.copyVersion_(); }));

    if (manualFile != juce::File())
        addAction (menu, manualItem, "Manual", whileAlive ([] (ZorsToolbar& b) { b.openWithDesktop_ (b.manualFile); }));

    if (auto* window = editor.getPreferencesWindow())
        addAction (menu, preferencesItem, "Preferences", whileAlive ([] (ZorsToolbar& b) { b.togglePreferences_(); }), true,
                   window->isVisible());

    addAction (menu, audioSettingsItem, "Audio settings", whileAlive ([] (ZorsToolbar& b) { b.showAudioSettings_(); }));

    if (optionHeld)
    {
        addAction (menu, revealDataItem, "Reveal user data files", whileAlive ([] (ZorsToolbar& b)
        {
            if (auto* resources = vq::PluginResources::getInstance())
                b.openWithDesktop_ (resources->getUserDataFolder());
        }));
        addAction (menu, revealApplicationItem, "Reveal application folder", whileAlive ([] (ZorsToolbar& b)
        {
            b.openWithDesktop_ (juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory());
        }));
    }

    addAction (menu, addScribbleItem, "Add Scribble", whileAlive ([] (ZorsToolbar& b) { b.addScribble_(); }),
               editor.areScribblesShown());
    menu.addSeparator();
    addAction (menu, copyStateItem, "Copy current state", whileAlive ([] (ZorsToolbar& b) { b.copyState_(); }));

    // The clipboard is read once, now: the item pastes what it held when the menu opened.
    std::shared_ptr<juce::XmlElement> pasted (stateFromClipboardText (vq::UserDialogs::get().getClipboardText()).release());

    if (pasted != nullptr)
        addAction (menu, pasteStateItem, "Paste current state", whileAlive ([pasted] (ZorsToolbar& b) { b.pasteState_ (*pasted); }));
    else
        addAction (menu, pasteStateItem, "Paste current state", {}, false);

    if (editor.getOptions().importExport)
    {
        menu.addSeparator();
        juce::PopupMenu exportMenu;
        addAction (exportMenu, exportStateItem, "Current state", whileAlive ([] (ZorsToolbar& b) { b.exportCurrentState_(); }));
        addAction (exportMenu, exportAllItem, "All presets", whileAlive ([] (ZorsToolbar& b) { b.exportAllPresets_(); }));
        menu.addSubMenu ("Export...", exportMenu);
        addAction (menu, importItem, "Import preset(s)", whileAlive ([] (ZorsToolbar& b) { b.importPresets_(); }));
    }

    menu.setLookAndFeel (ZorsPopupMenuLookAndFeel::getInstance());
    vq::UserDialogs::get().showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&burgerButton));
}

//==============================================================================
void ZorsToolbar::copyVersion_()
{
    auto& dialogs = vq::UserDialogs::get();
    dialogs.setClipboardText ("Zor TVX " + core_().getVersionText (true));
    dialogs.showNativeMessage ("Copied to the clipboard", "Version information has been copied to the clipboard");
}

void ZorsToolbar::openWithDesktop_ (const juce::File& fileOrFolder)
{
    juce::Component::SafePointer<ZorsToolbar> bar (this);

    vq::UserDialogs::get().openWithDesktop (fileOrFolder, [bar, fileOrFolder]
    {
        if (auto* b = bar.getComponent())
            b->showMessage_ ("Unable to open",
                             "No application could open " + quoted (fileOrFolder.getFullPathName())
                                 + (fileOrFolder.exists() ? juce::String (".\nInstall xdg-utils and an application for this kind of file.")
                                                          : juce::String (": it does not exist.")),
                             "OK");
    });
}

void ZorsToolbar::togglePreferences_()
{
    if (auto* window = editor.getPreferencesWindow())
    {
        window->setVisible (! window->isVisible());
        window->toFront (false);
    }
}

void ZorsToolbar::showAudioSettings_()
{
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* window = dynamic_cast<vq::PluginStandaloneWindow*> (parent))
        {
            window->setDialogBackgroundColour (vq::SnowWhiteTheme::background);
            window->showAudioSettingsDialog (&editor, &vq::SnowWhiteTheme::getInstance());
            return;
        }
    }
}

void ZorsToolbar::addScribble_()
{
    const auto area = editor.getContentArea();
    core_().addScribble ("New scribble", { area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2 }, 29.5f, true);
}

void ZorsToolbar::copyState_()
{
    auto* processor = core_().getProcessorForHost();

    if (processor == nullptr)
        return;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    if (auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        vq::UserDialogs::get().setClipboardText (state->toString());
}

void ZorsToolbar::pasteState_ (const juce::XmlElement& state)
{
    if (! confirmLosingChanges_ ("Pasting a new state will discard unsaved changes. Continue?"))
        return;

    auto* processor = core_().getProcessorForHost();

    if (processor == nullptr)
        return;

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    processor->setStateInformation (block.getData(), (int) block.getSize());
}

//==============================================================================
juce::File ZorsToolbar::importExportFolder_() const
{
    auto* prefs = preferences_();
    return vq::getExistingStartFolder (prefs != nullptr ? prefs->get (ZorsResources::importExportDirectoryId).toString() : juce::String(),
                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

void ZorsToolbar::rememberImportExportFolder_ (const juce::File& folder)
{
    if (auto* prefs = preferences_())
        prefs->set (ZorsResources::importExportDirectoryId, folder.getFullPathName(), 1, true);
}
