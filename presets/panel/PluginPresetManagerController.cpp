// The panel's controller: its making, the selection memory in the processor's uiProperties, and
// what its commands share. The commands, dialogs and menus themselves are in
// PresetPanelCommands.cpp.

#include "presets/panel/PluginPresetManagerController.h"
#include "presets/panel/PluginPresetManagerComponent.h"

namespace vq
{
    // Holds a bank index in the manager's order, not a row of the list. It is mapped back through
    // rowOfBank_() because the list need not show each bank.
    const juce::Identifier PluginPresetManagerComponent::lastSelectedBankKey { "lastSelectedBank" };
    // Holds preset ids in one flat array without their banks. findPresetById() supplies bank and
    // slot again on restore, so a preset is looked up wherever it sits by then.
    const juce::Identifier PluginPresetManagerComponent::presetsSelectedInBanksKey { "presetsSelectedInBanks" };

    PluginPresetManagerController::PluginPresetManagerController (PluginPresetManagerComponent& owner) : panel (owner) {}

    PluginPresetManagerController::~PluginPresetManagerController() = default;

    bool PluginPresetManagerController::isFixedSlots_() const
    {
        return panel.isFixedSlots_();
    }

    //============================================================================== selection memory
    void PluginPresetManagerController::storeSelection()
    {
        if (panel.processor == nullptr)
            return;

        juce::Array<juce::var> ids;

        // Banks whose entry is -1 add nothing, so the array can be shorter than the number of
        // banks. The position of an id in it therefore says nothing about its bank.
        for (int bank = selectedPresetInBank.size(); --bank >= 0;)
            if (const int slot = selectedPresetInBank.getUnchecked (bank); slot >= 0 && panel.userManager != nullptr)
                ids.add (juce::var ((juce::int64) panel.userManager->getPresetId (bank, slot)));

        panel.processor->uiProperties.set (PluginPresetManagerComponent::presetsSelectedInBanksKey, juce::var (ids));

        // The key holds a bank index, as every selection change writes it.
        if (const int row = panel.bankList->getSelectedRow(); juce::isPositiveAndBelow (row, panel.bankRows.size()))
            panel.processor->uiProperties.set (PluginPresetManagerComponent::lastSelectedBankKey, panel.bankRows.getUnchecked (row));
        else
            panel.processor->uiProperties.remove (PluginPresetManagerComponent::lastSelectedBankKey);
    }

    void PluginPresetManagerController::restoreSelection()
    {
        const bool open = panel.userManager != nullptr && panel.userManager->isOpen();
        const int numBanks = open ? panel.userManager->getNumBanks() : 0;

        // One -1 per bank has to exist before ids are resolved, because Array::set() appends when
        // the index lies past the end. This happens before the processor check, so the array fits
        // the open banks even without a processor.
        selectedPresetInBank.clearQuick();
        selectedPresetInBank.insertMultiple (0, -1, numBanks);

        if (panel.processor == nullptr)
            return;

        auto& properties = panel.processor->uiProperties;

        if (const auto* remembered = properties.getVarPointer (PluginPresetManagerComponent::presetsSelectedInBanksKey); remembered != nullptr && open)
            if (const auto* ids = remembered->getArray())
                for (int i = ids->size(); --i >= 0;)
                {
                    int bank = -1, slot = -1;

                    // An id that is no longer found is skipped and its bank keeps -1. The slots
                    // are all filled in before a bank row is selected below, since selectRow()
                    // calls the list's model at once.
                    if (panel.userManager->findPresetById ((juce::int64) ids->getReference (i), bank, slot) && bank >= 0)
                        selectedPresetInBank.set (bank, slot);
                }

        auto* setup = panel.processor->getSetup();

        if (properties.contains (PluginPresetManagerComponent::lastSelectedBankKey))
        {
            const auto& value = properties[PluginPresetManagerComponent::lastSelectedBankKey];
            // A stored value that is not numeric counts as bank 0. With three banks, a stored 5
            // fails the range check below, gives row -1 and leaves the list's selection alone.
            const int bank = value.isInt() || value.isInt64() || value.isDouble() || value.isBool() ? (int) value : 0;

            if (const int row = bank < numBanks ? panel.rowOfBank_ (bank) : -1; row >= 0)
                panel.bankList->selectRow (row, false, true);
        }
        else if (setup != nullptr && setup->getSourcePresetId().isNotEmpty())
        {
            // The loaded setup's source preset decides only when no bank was remembered; a
            // remembered bank wins even if it has no row now.
            selectPresetById (setup->getSourcePresetId());
        }
        else
        {
            panel.bankList->selectRow (0, false, true);
        }

        if (auto* label = dynamic_cast<juce::Label*> (panel.child_ ("loadedPresetLabel")))
            label->setText (setup != nullptr ? setup->getSourcePresetName() : juce::String(), juce::dontSendNotification);
    }

    void PluginPresetManagerController::selectPresetById (const juce::String& presetIdText)
    {
        if (presetIdText.isEmpty() || panel.userManager == nullptr || ! panel.userManager->isOpen())
            return;

        int bank = -1, slot = -1;

        // The id arrives as text here but is looked up as a 64-bit number, the same form
        // storeSelection() writes.
        if (! panel.userManager->findPresetById (presetIdText.getLargeIntValue(), bank, slot))
            return;

        // The bank row is selected before rowOfSlot_() is asked, because the preset list shows the
        // rows of one bank at a time.
        if (const int row = panel.rowOfBank_ (bank); row >= 0)
        {
            panel.bankList->selectRow (row, false, true);
            panel.bankList->scrollToEnsureRowIsOnscreen (row);

            if (const int slotRow = panel.rowOfSlot_ (slot); slotRow >= 0)
            {
                panel.presetList->selectRow (slotRow, false, true);
                panel.presetList->scrollToEnsureRowIsOnscreen (slotRow);
            }
            else
            {
                panel.presetList->deselectAllRows();

                // The preset exists but has no row, so its slot is only remembered. Writing it
                // after deselectAllRows() makes it stand whatever the list's selection callback
                // does.
                if (juce::isPositiveAndBelow (bank, selectedPresetInBank.size()))
                    selectedPresetInBank.set (bank, slot);
            }
        }
        else
        {
            // Without a row for the bank nothing stays selected in the bank list, and the
            // remembered slots are not written here.
            panel.bankList->deselectAllRows();
        }
    }
}
