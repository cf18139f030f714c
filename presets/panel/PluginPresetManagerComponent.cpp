// The panel's construction, layout, row painting, row maps, and its reactions to the manager's
// notifications and to list, mouse, key and button events. The commands that these start, their
// dialogs and the selection memory are the controller's (PluginPresetManagerController.cpp,
// PresetPanelCommands.cpp).

#include "presets/panel/PluginPresetManagerComponent.h"

#include "plugin-core/PluginResources.h"
#include "widgets/MouseClicks.h"
#include "widgets/PresetDirtyIndicator.h"

namespace vq
{
    namespace
    {
        PresetManager* resourcesManager (bool user)
        {
            auto* resources = PluginResources::getInstance();

            if (resources == nullptr)
                return nullptr;

            return user ? resources->getUserPresetManager() : resources->getFactoryPresetManager();
        }
    }

    //============================================================================== construction
    PluginPresetManagerComponent::PluginPresetManagerComponent (const juce::String& componentName, PluginCore* processorToUse,
                                                                int drawableButtons)
        : PluginPresetManagerComponent (componentName, processorToUse, drawableButtons, resourcesManager (true),
                                        resourcesManager (false))
    {
    }

    PluginPresetManagerComponent::PluginPresetManagerComponent (const juce::String& componentName, PluginCore* processorToUse,
                                                                int drawableButtons, PresetManager* user, PresetManager* factory)
        : ComponentContainer (componentName, true, true),
          controller (std::make_unique<PluginPresetManagerController> (*this)),
          selectedPresetInBank (controller->selectedPresetInBank),
          userManager (user),
          factoryManager (factory),
          processor (processorToUse)
    {
        setColour (rowBackgroundColourId, juce::Colour (0x00000000));
        setColour (rowTextColourId, juce::Colours::black);
        setColour (rowNumberColourId, juce::Colours::black);
        setColour (selectedRowBackgroundColourId, juce::Colour (0xff0000ff));
        setColour (selectedRowTextColourId, juce::Colours::white);
        setColour (selectedRowNumberColourId, juce::Colours::white);
        setColour (flagOffColourId, juce::Colour (0xff808080).withAlpha (0.4f));
        setColour (flagOnColourId, juce::Colour (0xffffa500));
        setColour (dirtyIndicatorColourId, juce::Colours::black);
        setColour (dropMarkerColourId, juce::Colour (0xffffff00));

        bankListModel.delegate = this;
        presetListModel.delegate = this;
        presetListModel.bankIndex = -1;

        const bool fixedSlots = isFixedSlots_();

        auto* label = new juce::Label ("loadedPresetLabel", "Last Loaded Preset");
        label->setTooltip ("This is the name of the latest loaded preset");
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (true, false);
        addComponent (label, true);

        auto* indicator = new PresetDirtyIndicator ("presetDirtyIndicator");
        indicator->setTooltip ("Indicates whether the current preset has been changed since its latest save");
        indicator->setJustification (juce::Justification::topLeft);
        indicator->setInterceptsMouseClicks (true, false);
        addComponent (indicator, false);
        updateDirtyIndicator_();

        bankList = new BankListBox ("bankListBox", *this, userManager);
        bankList->setModel (&bankListModel);
        addComponent (bankList, true);

        makeButton_ ("bankAddButton", "+", "Create a new empty bank", (drawableButtons & drawableBankAddButton) != 0);
        makeButton_ ("bankRemoveButton", "-", "Delete the highlighted bank", (drawableButtons & drawableBankRemoveButton) != 0);

        presetList = new PresetListBox ("presetListBox", *this, userManager, fixedSlots);
        presetList->setModel (&presetListModel);
        addComponent (presetList, true);

        makeButton_ ("presetLoadButton", "LOAD", "Load the highlighted preset", false);
        makeButton_ ("presetSaveButton", "SAVE", "Save the current state in the highlighted slot", false);

        if (! fixedSlots)
            makeButton_ ("presetAddButton", "ADD", "Store the current state in a new preset at the end", false);

        makeButton_ ("presetClearButton", "X", "Clear the content of the highlighted preset", (drawableButtons & drawableClearButton) != 0);

        if (userManager != nullptr)
        {
            userManager->removeListener (this);
            userManager->addListener (this);
        }

        if (processor != nullptr)
            processor->addListener (this);

        bankListModel.setEnabled (true);
        presetListModel.setEnabled (true);

        refreshBankRows();
        restoreSelection();
    }

    PluginPresetManagerComponent::~PluginPresetManagerComponent()
    {
        // Whatever is still open closes without an answer before anything else goes.
        controller->closeDialogs();
        storeSelection();
        bankListModel.setEnabled (false);
        presetListModel.setEnabled (false);

        if (processor != nullptr)
            processor->removeListener (this);

        if (userManager != nullptr)
            userManager->removeListener (this);

        selectedPresetInBank.clear();
        bankRows.clear();
        presetRows.clear();

        // The lists outlive this body (the container deletes them): they must not reach the
        // models any more.
        bankList->setModel (nullptr);
        presetList->setModel (nullptr);
        onPresetLoaded = nullptr;
        onPresetSaved = nullptr;
    }

    juce::Button* PluginPresetManagerComponent::makeButton_ (const juce::String& id, const juce::String& text,
                                                             const juce::String& tooltip, bool drawable)
    {
        juce::Button* button = nullptr;

        if (drawable)
            button = new juce::DrawableButton (id, juce::DrawableButton::ImageOnButtonBackground);
        else
            button = new juce::TextButton (id);

        if (! drawable)
            button->setButtonText (text);

        button->setTooltip (tooltip);
        button->addListener (this);
        addComponent (button, true);
        return button;
    }

    bool PluginPresetManagerComponent::isFixedSlots_() const
    {
        return userManager != nullptr && userManager->getFixedPresetsPerBank() > 0;
    }

    void PluginPresetManagerComponent::setShowFlags (bool shouldShow)
    {
        showFlags = shouldShow;
        refreshBankRows();
    }

    //============================================================================== the core
    void PluginPresetManagerComponent::updateDirtyIndicator_()
    {
        if (auto* indicator = child_ ("presetDirtyIndicator"))
            indicator->setVisible (processor != nullptr && processor->isStateDirty());
    }

    void PluginPresetManagerComponent::dirtyStateChanged (PluginCore*)
    {
        updateDirtyIndicator_();
    }

    void PluginPresetManagerComponent::presetSourceChanged (PluginCore*)
    {
        if (auto* label = dynamic_cast<juce::Label*> (child_ ("loadedPresetLabel")); label != nullptr && processor != nullptr
                                                                                        && processor->getSetup() != nullptr)
            label->setText (processor->getSetup()->getSourcePresetName(), juce::dontSendNotification);
    }

    //============================================================================== predicates
    bool PluginPresetManagerComponent::isBankListed (int) { return true; }
    bool PluginPresetManagerComponent::isBankUsable (int) { return true; }
    bool PluginPresetManagerComponent::isPresetListed (int, int) { return true; }
    bool PluginPresetManagerComponent::isPresetUsable (int, int) { return true; }
    void PluginPresetManagerComponent::bankNotUsable (int) {}
    void PluginPresetManagerComponent::presetNotUsable (int, int) {}

    bool PluginPresetManagerComponent::hitTestFlagMarker (juce::Point<int> position, int rowWidth, int rowHeight)
    {
        const double dx = position.x - rowWidth + 10;
        const double dy = position.y - rowHeight / 2;
        return (int) std::hypot (dx, dy) < 8;
    }

    //============================================================================== layout
    void PluginPresetManagerComponent::resized()
    {
        if (getWidth() > 0 && getHeight() > 0)
            layoutComponents();
    }

    void PluginPresetManagerComponent::layoutComponents()
    {
        const int w = getWidth(), h = getHeight(), half = h / 2;

        auto place = [this] (const char* id, int x, int y, int width, int height)
        {
            if (auto* c = child_ (id))
                c->setBounds (x, y, width, height);
        };

        place ("loadedPresetLabel", 0, 0, w - 10, 20);
        place ("presetDirtyIndicator", w - 10, 5, 10, 10);
        place ("bankListBox", 0, 20, w, half - 40);
        place ("bankAddButton", 0, half - 20, w / 2, 20);
        place ("bankRemoveButton", w / 2, half - 20, w / 2, 20);
        place ("presetListBox", 0, half + 3, w, h - half - 23);

        // The preset buttons fill one row under the preset list, cut from the right.
        const auto list = presetList->getBounds();
        const int y = list.getBottom();
        const int clearWidth = juce::jmin (20, list.getWidth());
        int remaining = list.getWidth() - clearWidth;
        place ("presetClearButton", list.getX() + remaining, y, clearWidth, 20);

        auto* add = child_ ("presetAddButton");
        const int part = add != nullptr ? remaining / 3 : remaining / 2;

        if (add != nullptr)
        {
            const int addWidth = juce::jmin (part, remaining);
            remaining -= addWidth;
            add->setBounds (list.getX() + remaining, y, addWidth, 20);
        }

        const int saveWidth = juce::jmin (part, remaining);
        remaining -= saveWidth;
        place ("presetSaveButton", list.getX() + remaining, y, saveWidth, 20);
        place ("presetLoadButton", list.getX(), y, remaining, 20);
    }

    //============================================================================== painting
    void PluginPresetManagerComponent::paintListBoxItem (juce::ListBoxModel* model, int row, juce::Graphics& g, int width,
                                                         int height, bool selected)
    {
        if (model == &bankListModel)
        {
            if (! juce::isPositiveAndBelow (row, bankRows.size()))
                return;

            const int bank = bankRows.getUnchecked (row);
            paintBankRow (g, bank, width, height, selected, isBankUsable (bank), row);
        }
        else if (model == &presetListModel)
        {
            const int bank = presetListModel.bankIndex;

            if (bank < 0 || ! juce::isPositiveAndBelow (row, presetRows.size()))
                return;

            const int slot = presetRows.getUnchecked (row);
            paintPresetRow (g, bank, slot, width, height, selected, isPresetUsable (bank, slot));
        }
    }

    void PluginPresetManagerComponent::paintBankRow (juce::Graphics& g, int bank, int width, int height, bool selected, bool, int)
    {
        const int offset = selected ? selectedColourOffset : 0;
        auto& list = *bankList;

        g.setColour (list.findColour (rowBackgroundColourId + offset, true));
        g.fillRect (0, 0, width, height);
        g.setColour (list.findColour (rowNumberColourId + offset, true));
        g.drawText (juce::String (bank + 1) + ".", 0, 0, 30, height, juce::Justification::centredRight, false);
        g.setColour (list.findColour (rowTextColourId + offset, true));
        g.drawText (userManager != nullptr ? userManager->getBankName (bank) : juce::String(), 35, 0, width - 35, height,
                    juce::Justification::centredLeft, false);
    }

    void PluginPresetManagerComponent::paintPresetRow (juce::Graphics& g, int bank, int slot, int width, int height,
                                                       bool selected, bool)
    {
        if (userManager == nullptr)
            return;

        const int offset = selected ? selectedColourOffset : 0;
        auto& list = *presetList;
        const bool empty = userManager->isPresetEmpty (bank, slot);
        const auto text = empty ? juce::String ("<empty>") : userManager->getPresetName (bank, slot);
        const float alpha = empty ? 0.5f : 1.0f;

        g.setColour (list.findColour (rowBackgroundColourId + offset, true));
        g.fillRect (0, 0, width, height);
        g.setColour (list.findColour (rowNumberColourId + offset, true).withAlpha (alpha));
        g.drawText (juce::String (slot + 1) + ".", 0, 0, 30, height, juce::Justification::centredRight, false);
        g.setColour (list.findColour (rowTextColourId + offset, true).withAlpha (alpha));
        g.drawText (text, 35, 0, showFlags ? width - 35 - 20 : width - 35, height, juce::Justification::centredLeft, false);

        if (showFlags && ! empty)
        {
            juce::Path star;
            star.addStar ({}, 5, 3.0f, 6.0f, 0.0f);
            g.setColour (findColour (flagOffColourId + (userManager->getPresetFlag (bank, slot) & 1), false));
            g.fillPath (star, juce::AffineTransform::translation ((float) (width - 10), (float) (height / 2)));
        }
    }

    //============================================================================== row maps
    void PluginPresetManagerComponent::refreshBankRows()
    {
        bankRows.clearQuick();

        if (userManager != nullptr && userManager->isOpen())
            for (int bank = 0; bank < userManager->getNumBanks(); ++bank)
                if (isBankListed (bank))
                    bankRows.add (bank);

        const int noted = presetListModel.bankIndex;
        bankList->deselectAllRows();
        bankList->updateContent();

        if (const int row = rowOfBank_ (noted); row >= 0)
            bankList->selectRow (row, false, true);
        else
            bankList->deselectAllRows();

        refreshPresetRows();
    }

    void PluginPresetManagerComponent::refreshPresetRows()
    {
        const int bank = presetListModel.bankIndex;
        presetRows.clearQuick();

        if (userManager != nullptr && bank >= 0)
            for (int slot = 0; slot < userManager->getNumPresetsInBank (bank); ++slot)
                if (isPresetListed (bank, slot))
                    presetRows.add (slot);

        presetList->updateContent();

        const int remembered = juce::isPositiveAndBelow (bank, selectedPresetInBank.size()) ? selectedPresetInBank.getUnchecked (bank) : -1;

        if (const int row = remembered >= 0 ? rowOfSlot_ (remembered) : -1; row >= 0)
        {
            presetList->selectRow (row, false, true);
        }
        else
        {
            presetList->deselectAllRows();

            if (presetList->getHeight() > 0)
                presetList->scrollToEnsureRowIsOnscreen (0);
        }

        presetList->repaint();
    }

    //============================================================================== selection
    void PluginPresetManagerComponent::selectedRowsChanged (juce::ListBoxModel* model, int lastRowSelected)
    {
        if (model == &bankListModel)
        {
            const int bank = juce::isPositiveAndBelow (lastRowSelected, bankList->getModel()->getNumRows())
                               && juce::isPositiveAndBelow (lastRowSelected, bankRows.size())
                                 ? bankRows.getUnchecked (lastRowSelected) : -1;

            if (processor != nullptr)
                processor->uiProperties.set (lastSelectedBankKey, bank);

            presetListModel.bankIndex = bank;
            refreshPresetRows();
        }
        else if (model == &presetListModel)
        {
            const int bank = presetListModel.bankIndex;

            if (lastRowSelected >= 0 && bank >= 0 && juce::isPositiveAndBelow (lastRowSelected, presetRows.size()))
                selectedPresetInBank.set (bank, presetRows.getUnchecked (lastRowSelected));
        }
    }

    //============================================================================== notifications
    void PluginPresetManagerComponent::databaseOpened (PresetManager*)
    {
        refreshBankRows();
        restoreSelection();
        bankList->repaint();
        presetList->repaint();
    }

    void PluginPresetManagerComponent::databaseClosing (PresetManager*)
    {
        storeSelection();
        selectedPresetInBank.clear();
        selectedPresetInBank.minimiseStorageOverheads();

        // Emptying the lists must not overwrite the highlight just stored: the bank list's
        // selection changes are held back meanwhile.
        bankListModel.setEnabled (false);
        presetListModel.bankIndex = -1;
        refreshBankRows();
        bankListModel.setEnabled (true);
        bankList->repaint();
        presetList->repaint();
    }

    void PluginPresetManagerComponent::bankInserted (PresetManager*, int bank)
    {
        selectedPresetInBank.insert (bank, -1);
        refreshBankRows();
        bankList->repaint();

        if (const int row = rowOfBank_ (bank); row >= 0)
            bankList->selectRow (row, false, true);

        if (presetListModel.bankIndex == bank)
            refreshPresetRows();
    }

    void PluginPresetManagerComponent::bankDeleted (PresetManager*, int bank)
    {
        if (juce::isPositiveAndBelow (bank, selectedPresetInBank.size()))
            selectedPresetInBank.remove (bank);

        refreshBankRows();
        bankList->repaint();

        if (presetListModel.bankIndex == bank)
            refreshPresetRows();
    }

    void PluginPresetManagerComponent::bankAboutToChange (PresetManager*, int) {}

    void PluginPresetManagerComponent::bankChanged (PresetManager*, int bank)
    {
        bankList->repaintRow (rowOfBank_ (bank));

        if (presetListModel.bankIndex == bank)
        {
            refreshBankRows();
            presetList->repaint();
        }
    }

    void PluginPresetManagerComponent::bankMoved (PresetManager*, int from, int to)
    {
        const int noted = presetListModel.bankIndex;

        if (from != to && juce::isPositiveAndBelow (from, selectedPresetInBank.size()))
            selectedPresetInBank.move (from, to);

        refreshBankRows();
        bankList->repaint();

        if (noted == from)
            if (const int row = rowOfBank_ (to); row >= 0)
                bankList->selectRow (row, false, true);
    }

    void PluginPresetManagerComponent::presetInserted (PresetManager*, int bank, int slot)
    {
        if (presetListModel.bankIndex != bank || userManager == nullptr)
            return;

        selectedPresetInBank.set (bank, juce::jlimit (-1, userManager->getNumPresetsInBank (bank) - 1, slot));
        refreshPresetRows();
    }

    void PluginPresetManagerComponent::presetDeleted (PresetManager*, int bank, int)
    {
        if (presetListModel.bankIndex != bank || userManager == nullptr)
            return;

        if (juce::isPositiveAndBelow (bank, selectedPresetInBank.size()))
            selectedPresetInBank.set (bank, juce::jlimit (-1, userManager->getNumPresetsInBank (bank) - 1,
                                                          selectedPresetInBank.getUnchecked (bank)));
        refreshPresetRows();
    }

    void PluginPresetManagerComponent::presetChanged (PresetManager*, int bank, int slot)
    {
        if (presetListModel.bankIndex == bank)
            presetList->repaintRow (rowOfSlot_ (slot));
    }

    void PluginPresetManagerComponent::presetMoved (PresetManager*, int bank, int from, int to)
    {
        if (presetListModel.bankIndex != bank || selectedPresetInBank[bank] != from)
            return;

        selectedPresetInBank.set (bank, to);
        refreshPresetRows();
    }

    //============================================================================== list events
    int PluginPresetManagerComponent::getNumRows (juce::ListBoxModel* model)
    {
        if (model == &bankListModel)
            return bankRows.size();

        if (model == &presetListModel)
            return presetRows.size();

        return 0;
    }

    void PluginPresetManagerComponent::listBoxItemClicked (juce::ListBoxModel* model, int row, const juce::MouseEvent& e)
    {
        if (model == &bankListModel)
        {
            if (isPopupMenuClick (e) && juce::isPositiveAndBelow (row, bankRows.size()))
                showBankMenu (bankRows.getUnchecked (row), isOptionHeld (e.mods));

            return;
        }

        const int bank = presetListModel.bankIndex;

        if (bank < 0 || ! juce::isPositiveAndBelow (row, presetRows.size()) || userManager == nullptr)
            return;

        const int slot = presetRows.getUnchecked (row);

        if (showFlags && ! userManager->isPresetEmpty (bank, slot) && isPlainLeftClick (e)
            && hitTestFlagMarker (e.getMouseDownPosition(), presetList->getVisibleRowWidth(), presetList->getRowHeight()))
        {
            if (isPresetUsable (bank, slot))
                userManager->setPresetFlag (bank, slot, 1 - userManager->getPresetFlag (bank, slot), true);
            else
                presetNotUsable (bank, slot);

            return;
        }

        if (isPopupMenuClick (e))
        {
            if (! isPresetUsable (bank, slot))
                presetNotUsable (bank, slot);
            else
                showPresetMenu (bank, slot, isOptionHeld (e.mods));
        }
    }

    void PluginPresetManagerComponent::listBoxItemSlowSecondClick (juce::ListBoxModel* model, int row)
    {
        if (model == &bankListModel)
        {
            if (juce::isPositiveAndBelow (row, bankRows.size()) && isBankUsable (bankRows.getUnchecked (row)))
                renameBank (bankRows.getUnchecked (row));

            return;
        }

        const int bank = presetListModel.bankIndex;

        if (bank >= 0 && juce::isPositiveAndBelow (row, presetRows.size()) && userManager != nullptr)
        {
            const int slot = presetRows.getUnchecked (row);

            if (isPresetUsable (bank, slot) && ! userManager->isPresetEmpty (bank, slot))
                renamePreset (bank, slot);
        }
    }

    void PluginPresetManagerComponent::listBoxItemDoubleClicked (juce::ListBoxModel* model, int row, const juce::MouseEvent& e)
    {
        if (model == &bankListModel)
        {
            if (juce::isPositiveAndBelow (row, bankRows.size()) && ! isBankUsable (bankRows.getUnchecked (row)))
                bankNotUsable (bankRows.getUnchecked (row));

            return;
        }

        const int bank = presetListModel.bankIndex;

        if (bank < 0 || ! juce::isPositiveAndBelow (row, presetRows.size()))
            return;

        const int slot = presetRows.getUnchecked (row);

        if (! isPresetUsable (bank, slot))
        {
            presetNotUsable (bank, slot);
            return;
        }

        if (! isPlainLeftClick (e))
            return;

        if (showFlags && hitTestFlagMarker (e.getMouseDownPosition(), presetList->getVisibleRowWidth(), presetList->getRowHeight()))
            return;

        loadPresetFromSlot (bank, slot);
    }

    void PluginPresetManagerComponent::deleteKeyPressed (juce::ListBoxModel* model, int lastRowSelected)
    {
        if (model == &bankListModel)
        {
            if (juce::isPositiveAndBelow (lastRowSelected, bankRows.size()))
                deleteBank (bankRows.getUnchecked (lastRowSelected), true);

            return;
        }

        const int bank = presetListModel.bankIndex;

        if (bank < 0 || ! juce::isPositiveAndBelow (lastRowSelected, presetRows.size()))
            return;

        const int slot = presetRows.getUnchecked (lastRowSelected);

        if (! isPresetUsable (bank, slot))
            presetNotUsable (bank, slot);
        else if (isFixedSlots_())
            clearPreset (bank, slot, true);
        else
            deletePreset (bank, slot, true);
    }

    void PluginPresetManagerComponent::returnKeyPressed (juce::ListBoxModel* model, int lastRowSelected)
    {
        if (model == &bankListModel)
        {
            if (juce::isPositiveAndBelow (lastRowSelected, bankRows.size()) && ! isBankUsable (bankRows.getUnchecked (lastRowSelected)))
                bankNotUsable (bankRows.getUnchecked (lastRowSelected));

            return;
        }

        const int bank = presetListModel.bankIndex;

        if (bank < 0 || ! juce::isPositiveAndBelow (lastRowSelected, presetRows.size()) || userManager == nullptr)
            return;

        const int slot = presetRows.getUnchecked (lastRowSelected);

        if (! isPresetUsable (bank, slot))
            presetNotUsable (bank, slot);
        else if (! userManager->isPresetEmpty (bank, slot))
            loadPresetFromSlot (bank, slot);
    }

    void PluginPresetManagerComponent::backgroundClicked (juce::ListBoxModel* model, const juce::MouseEvent& e)
    {
        if (! e.mods.isPopupMenu())
            return;

        if (model == &bankListModel)
            showBankBackgroundMenu();
        else if (model == &presetListModel && presetListModel.bankIndex >= 0 && ! isFixedSlots_())
            showPresetBackgroundMenu (presetListModel.bankIndex);
    }

    juce::var PluginPresetManagerComponent::getDragSourceDescription (juce::ListBoxModel* model, const juce::SparseSet<int>& rows)
    {
        if (rows.isEmpty())
            return {};

        const int row = rows[0];

        // A row drag needs a drag-and-drop container around the lists (the overlay has one).
        if (juce::DragAndDropContainer::findParentDragContainerFor (bankList) == nullptr)
            return {};

        if (model == &bankListModel)
            return juce::isPositiveAndBelow (row, bankRows.size()) && isBankUsable (bankRows.getUnchecked (row)) ? juce::var (row) : juce::var();

        const int bank = presetListModel.bankIndex;

        if (model == &presetListModel && bank >= 0 && juce::isPositiveAndBelow (row, presetRows.size())
            && isPresetUsable (bank, presetRows.getUnchecked (row)))
            return juce::var (row);

        return {};
    }

    juce::String PluginPresetManagerComponent::getTooltipForRow (juce::ListBoxModel*, int)
    {
        return {};
    }

    //============================================================================== buttons
    void PluginPresetManagerComponent::buttonClicked (juce::Button* button)
    {
        const auto id = button->getName();
        const int bank = presetListModel.bankIndex;
        // The highlighted row names a slot through the row table.
        const int slotRow = presetList->getSelectedRow();
        const int slot = juce::isPositiveAndBelow (slotRow, presetRows.size()) ? presetRows.getUnchecked (slotRow) : -1;
        const bool slotChosen = bank >= 0 && slot >= 0 && isPresetUsable (bank, slot);

        if (id == "bankAddButton")
        {
            createNewBank (-1);
        }
        else if (id == "bankRemoveButton")
        {
            const int row = bankList->getSelectedRow();

            if (juce::isPositiveAndBelow (row, bankRows.size()) && bankRows.getUnchecked (row) >= 0)
                deleteBank (bankRows.getUnchecked (row), true);
        }
        else if (id == "presetSaveButton")
        {
            if (slotChosen)
                savePresetToSlot (bank, slot);
        }
        else if (id == "presetAddButton")
        {
            if (bank >= 0 && userManager != nullptr)
                insertNewPreset (bank, userManager->getNumPresetsInBank (bank));
        }
        else if (id == "presetLoadButton")
        {
            if (slotChosen)
                loadPresetFromSlot (bank, slot);
        }
        else if (id == "presetClearButton")
        {
            if (slotChosen)
            {
                if (isFixedSlots_())
                    clearPreset (bank, slot, true);
                else
                    deletePreset (bank, slot, true);
            }
        }
    }
}
