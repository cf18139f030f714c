// The main menu behind the burger button: version, manual, preferences, audio settings, the
// folders (with Alt), a new note, the state through the clipboard, and preset files.

#include "ui/ZorsToolbarMenus.h"

#include "ui/ZorsToolbar.h"
#include "widgets/SnowWhiteTheme.h"
#include "widgets/MouseClicks.h"
#include "widgets/UserDialogs.h"

#include "framework/base/FolderUtilities.h"
#include "plugin-core/PluginCore.h"
#include "plugin-core/PluginResources.h"
#include "framework/model/PluginCatalog.h"
#include "standalone/PluginStandaloneWindow.h"
#include "product/ZorsResources.h"

#include <map>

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
        // The reason for a refusal stays in this local and is not shown: text that is no state
        // merely leaves the paste item disabled.
        auto element = vq::PluginCore::readStateText (text, problem);

        if (element == nullptr)
            return nullptr;

        auto* resources = vq::PluginResources::getInstance();
        auto* catalog = resources != nullptr ? resources->getCatalog() : nullptr;
        auto* effect = childNamedIgnoringCase (*element, "effect");

        // A well-formed state still counts as nothing to paste when it has no effect element, when
        // its id is not in the catalogue, or when there is no catalogue to ask.
        if (catalog == nullptr || effect == nullptr || ! catalog->hasEffect (effect->getStringAttribute ("id")))
            return nullptr;

        return element;
    }

    /** The item ids of the main menu. */
    enum MainMenuItem
    {
        // The ids run from 1 to 12. Zero stays free because JUCE reports it for a menu closed
        // without a choice.
        versionItem = 1, manualItem, preferencesItem, audioSettingsItem, revealDataItem, revealApplicationItem,
        addScribbleItem, copyStateItem, pasteStateItem, exportStateItem, exportAllItem, importItem
    };

    /** Item id -> what choosing it does. */
    using MenuActions = std::map<int, std::function<void()>>;

    /** Adds an item; its action goes into the table (the menu's own items carry none). */
    void addAction (juce::PopupMenu& menu, MenuActions& actions, int id, const juce::String& text, std::function<void()> action,
                    bool enabled = true, bool ticked = false)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isEnabled = enabled;
        item.isTicked = ticked;
        menu.addItem (std::move (item));

        // An empty function gets no entry, so the disabled paste item has an id in the menu but
        // nothing to run.
        if (action)
            actions[id] = std::move (action);
    }
}

void ZorsToolbarMenus::popupBurgerMenu_()
{
    // Read once as the menu is built: the same answer picks the version text and decides whether
    // the two reveal items appear.
    const bool optionHeld = vq::isOptionHeld (juce::ModifierKeys::currentModifiers);
    auto& core = core_();

    // The actions run from the menu's answer, which comes only while the bar lives.
    MenuActions actions;
    juce::PopupMenu menu;
    addAction (menu, actions, versionItem, "Ver. " + core.getVersionText (optionHeld), [this] { copyVersion_(); });

    if (bar.manualFile != juce::File())
        addAction (menu, actions, manualItem, "Manual", [this] { openWithDesktop_ (bar.manualFile); });

    // The item exists only if the editor has a preferences window, and its tick shows whether that
    // window is visible now.
    if (auto* window = editor.getPreferencesWindow())
        addAction (menu, actions, preferencesItem, "Preferences", [this] { togglePreferences_(); }, true, window->isVisible());

    addAction (menu, actions, audioSettingsItem, "Audio settings", [this] { showAudioSettings_(); });

    if (optionHeld)
    {
        // The resources are looked up again when the item is chosen, so the action keeps no
        // pointer to them from the time the menu opened.
        addAction (menu, actions, revealDataItem, "Reveal user data files", [this]
        {
            if (auto* resources = vq::PluginResources::getInstance())
                openWithDesktop_ (resources->getUserDataFolder());
        });
        addAction (menu, actions, revealApplicationItem, "Reveal application folder", [this]
        {
            openWithDesktop_ (juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory());
        });
    }

    // Stays in the menu but is disabled while the editor hides its scribbles, since a new one
    // could not be seen.
    addAction (menu, actions, addScribbleItem, "Add Scribble", [this] { addScribble_(); }, editor.areScribblesShown());
    menu.addSeparator();
    addAction (menu, actions, copyStateItem, "Copy current state", [this] { copyState_(); });

    // The clipboard is read once, now: the item pastes what it held when the menu opened.
    std::shared_ptr<juce::XmlElement> pasted (stateFromClipboardText (vq::UserDialogs::get().getClipboardText()).release());

    // The element is shared because std::function needs a copyable callable, which a lambda
    // holding a unique_ptr is not. The captured pointer keeps the element alive until the menu has
    // been answered.
    if (pasted != nullptr)
        addAction (menu, actions, pasteStateItem, "Paste current state", [this, pasted] { pasteState_ (*pasted); });
    else
        addAction (menu, actions, pasteStateItem, "Paste current state", {}, false);

    if (editor.getOptions().importExport)
    {
        menu.addSeparator();
        // The submenu's actions go into the same table as the main menu's, so ids must be unique
        // across both. It has to be filled before addSubMenu, which takes the menu by value.
        juce::PopupMenu exportMenu;
        addAction (exportMenu, actions, exportStateItem, "Current state", [this] { exportCurrentState_(); });
        addAction (exportMenu, actions, exportAllItem, "All presets", [this] { exportAllPresets_(); });
        menu.addSubMenu ("Export...", exportMenu);
        addAction (menu, actions, importItem, "Import preset(s)", [this] { importPresets_(); });
    }

    menu.setLookAndFeel (ZorsPopupMenuLookAndFeel::getInstance());
    // The table moves into the callback because the local one ends with this method, while the
    // choice arrives later.
    dialogs.keep (vq::UserDialogs::get().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&bar.burgerButton),
                                                   [actions = std::move (actions)] (int chosen)
    {
        // A lookup that finds nothing is normal: a dismissed menu gives an id without an entry,
        // and nothing runs.
        const auto found = actions.find (chosen);

        if (found != actions.end())
            found->second();
    }));
}

//==============================================================================
void ZorsToolbarMenus::copyVersion_()
{
    // Always asks for the text that the menu shows with Alt held, whatever the item itself
    // displayed.
    vq::UserDialogs::get().setClipboardText ("Zor TVX " + core_().getVersionText (true));
    showMessage_ ("Copied to the clipboard", "Version information has been copied to the clipboard", "OK");
}

// Hands the file to the desktop and passes a callback that reports failure. The path is captured
// by value because the caller's reference may be gone when the callback runs, and this object is
// touched only after the bar is known to exist.
void ZorsToolbarMenus::openWithDesktop_ (const juce::File& fileOrFolder)
{
    // The menus live as long as their bar.
    juce::Component::SafePointer<ZorsToolbar> alive (&bar);

    vq::UserDialogs::get().openWithDesktop (fileOrFolder, [this, alive, fileOrFolder]
    {
        if (alive != nullptr)
            showMessage_ ("Unable to open",
                          "No application could open " + quoted (fileOrFolder.getFullPathName())
                              + (fileOrFolder.exists() ? juce::String (".\nInstall xdg-utils and an application for this kind of file.")
                                                       : juce::String (": it does not exist.")),
                          "OK");
    });
}

void ZorsToolbarMenus::togglePreferences_()
{
    // Looked up again because the action runs after the menu was built. The false passed to
    // toFront asks for the window to come forward without taking the keyboard focus.
    if (auto* window = editor.getPreferencesWindow())
    {
        window->setVisible (! window->isVisible());
        window->toFront (false);
    }
}

void ZorsToolbarMenus::showAudioSettings_()
{
    // Climbs from the bar through its parents to the first standalone window. Where no parent is
    // one, as inside a plugin host, the loop runs out and nothing opens.
    for (auto* parent = bar.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* window = dynamic_cast<vq::PluginStandaloneWindow*> (parent))
        {
            window->setDialogBackgroundColour (vq::SnowWhiteTheme::background);
            // Without a compositor no one else repaints what it covered once it closes.
            if (auto* dialog = window->showAudioSettingsDialog (&editor, &vq::SnowWhiteTheme::getInstance()))
                vq::repaintUnderWhenClosed (*dialog);

            return;
        }
    }
}

void ZorsToolbarMenus::addScribble_()
{
    // The note goes to the middle of the content area: an area starting at x = 10 with a width of
    // 800 gives x = 410.
    const auto area = editor.getContentArea();
    core_().addScribble ("New scribble", { area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2 }, 29.5f, true);
}

void ZorsToolbarMenus::copyState_()
{
    // Goes through the processor the host sees, so the clipboard gets the same state that a host
    // would be given to save.
    auto* processor = core_().getProcessorForHost();

    if (processor == nullptr)
        return;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    // Turns the binary state back into XML text. If the block does not hold XML in JUCE's binary
    // form the result is null and the clipboard keeps its content.
    if (auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        vq::UserDialogs::get().setClipboardText (state->toString());
}

void ZorsToolbarMenus::pasteState_ (const juce::XmlElement& state)
{
    // Deep copy: the question is answered later, when the caller's element may no longer exist. It
    // is shared for the same reason as in popupBurgerMenu_, to keep the callback copyable.
    auto copy = std::make_shared<juce::XmlElement> (state);

    confirmLosingChanges_ ("Pasting a new state will discard unsaved changes. Continue?", [this, copy]
    {
        auto* processor = core_().getProcessorForHost();

        if (processor == nullptr)
            return;

        // The reverse of copyState_: the XML becomes a binary block again, the form
        // setStateInformation expects. The processor is fetched only after the answer, so nothing
        // changes before the user agrees.
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*copy, block);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    });
}

//==============================================================================
juce::File ZorsToolbarMenus::importExportFolder_() const
{
    // The folder remembered by rememberImportExportFolder_, with the user's documents folder as
    // the fallback. Preferences may be absent, in which case no remembered path is passed on.
    auto* prefs = preferences_();
    return vq::getExistingStartFolder (prefs != nullptr ? prefs->get (ZorsResources::importExportDirectoryId).toString() : juce::String(),
                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

void ZorsToolbarMenus::rememberImportExportFolder_ (const juce::File& folder)
{
    // Without preferences the choice is simply not remembered, and the next chooser starts from
    // the fallback again.
    if (auto* prefs = preferences_())
        prefs->set (ZorsResources::importExportDirectoryId, folder.getFullPathName(), 1, true);
}
