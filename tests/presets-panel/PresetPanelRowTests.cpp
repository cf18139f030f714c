#include "tests/presets-panel/PanelTestSupport.h"

#include <set>

// A panel whose predicates hide banks and slots: rows then differ from indices, and every row
// must be mapped through the row tables before it names a bank or a slot.

using namespace zor::test;
using Panel = vq::PluginPresetManagerComponent;

namespace
{
    /** Hides the banks and slots given; like any subclass with predicates of its own, it
        rebuilds the rows and the highlight once it is complete. */
    class FilteredPanel : public Panel
    {
    public:
        FilteredPanel (Core* core, vq::PresetManager* manager, std::set<int> banks, std::set<int> slots)
            : Panel ("panel", core, 0, manager, nullptr), hiddenBanks (std::move (banks)), hiddenSlots (std::move (slots))
        {
            refreshBankRows();
            restoreSelection();
        }

        bool isBankListed (int bank) override { return hiddenBanks.count (bank) == 0; }
        bool isPresetListed (int, int slot) override { return hiddenSlots.count (slot) == 0; }

        const std::set<int> hiddenBanks, hiddenSlots;
    };

    struct PresetPanelRows : PanelFixture
    {
        void makeFilteredPanel (std::set<int> banks, std::set<int> slots)
        {
            panel = std::make_unique<FilteredPanel> (core, manager.get(), std::move (banks), std::move (slots));
            panel->setSize (300, 600);
        }

        void click (const char* buttonId)
        {
            auto* button = dynamic_cast<juce::Button*> (panel->findComponent (buttonId));
            ASSERT_NE (button, nullptr) << buttonId;
            panel->buttonClicked (button);
        }
    };
}

TEST_F (PresetPanelRows, ButtonsActOnTheSlotOfTheHighlightedRow)
{
    struct Case
    {
        const char* button;
        const char* expected;  ///< describe() after the click
        std::function<void()> check;
    };

    // Slot 0 is hidden: the first row shows slot 1 ("a1").
    const Case cases[] {
        { "presetLoadButton", "A[a0 a1 a2]B[b0]",
          [this] { EXPECT_EQ (core->getSetup()->getSourcePresetName(), "a1"); } },
        { "presetSaveButton", "A[a0 a1 a2]B[b0]",
          [this] { EXPECT_EQ (core->getSetup()->getSourcePresetId(), juce::String (manager->getPresetId (0, 1))); } },
        { "presetClearButton", "A[a0 a2]B[b0]",
          [this] { EXPECT_EQ (dialogs.askedTitles().joinIntoString (","), "Delete preset"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        makeDatabase (0, { { "A", { "a0", "a1", "a2" } }, { "B", { "b0" } } });
        prefs().set (vq::PluginResources::confirmOverwritingPresetId, false, 0, false);
        // The state comes from a2, so that a save shows where it went.
        ASSERT_TRUE (core->loadPreset (*manager, 0, 2).wasOk());
        makeFilteredPanel ({}, { 0 });
        dialogs.asked.clear();
        panel->getBankList().selectRow (0);
        panel->getPresetList().selectRow (0);
        ASSERT_EQ (panel->presetRows[0], 1);

        click (c.button);
        ASSERT_TRUE (settle());
        EXPECT_EQ (describe(), c.expected);
        c.check();
    }
}

TEST_F (PresetPanelRows, TheRememberedBankIsABankIndexWhereverItIsWritten)
{
    // Bank 0 is hidden: row 1 shows bank 2.
    makeDatabase (0, { { "Hidden", { "h" } }, { "B", { "b" } }, { "C", { "c0", "c1" } } });
    makeFilteredPanel ({ 0 }, {});
    panel->getBankList().selectRow (1);
    ASSERT_EQ (shownBank(), 2);
    EXPECT_EQ ((int) core->uiProperties[Panel::lastSelectedBankKey], 2);

    // Read back while the panel lives (as on reopening the database), the bank stays.
    panel->restoreSelection();
    EXPECT_EQ (shownBank(), 2);

    // Stored on destruction under the same meaning, and restored by the next panel.
    panel.reset();
    EXPECT_EQ ((int) core->uiProperties[Panel::lastSelectedBankKey], 2);
    makeFilteredPanel ({ 0 }, {});
    EXPECT_EQ (shownBank(), 2);
    EXPECT_EQ (panel->getBankList().getSelectedRow(), 1);

    // A remembered bank that is hidden selects nothing; the "-" button deletes the bank of the
    // highlighted row.
    panel.reset();
    core->uiProperties.set (Panel::lastSelectedBankKey, 0);
    makeFilteredPanel ({ 0 }, {});
    EXPECT_EQ (shownBank(), -1);
    panel->getBankList().selectRow (0);
    click ("bankRemoveButton");
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "Hidden[h]C[c0 c1]");
}
