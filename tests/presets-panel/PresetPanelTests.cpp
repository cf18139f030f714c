/*
 * Each test builds a small temporary database and a panel on it, acts on the manager, the lists or
 * the core, and then compares the highlighted rows, the remembered slots or the component bounds.
 * The order of building matters: the database comes before the panel, and state that the panel
 * should pick up on construction is set while no panel exists. Deleting the panel is itself a step
 * in the selection test, because its destructor writes the memory that the next panel reads from
 * the core.
 */
#include "tests/presets-panel/PanelTestSupport.h"

// The panel on a temporary database: the highlight through the manager's notifications, the
// selection memory in the processor's uiProperties, the flag star, the dirty mark and the
// layout.

using namespace zor::test;
using Panel = vq::PluginPresetManagerComponent;

namespace
{
    using PresetPanel = PanelFixture;

    // Joins the remembered slots in bank order, with -1 for a bank that has none: "2 1" means slot
    // 2 in bank 0 and slot 1 in bank 1.
    juce::String remembered (const Panel& panel)
    {
        juce::StringArray slots;

        for (auto slot : panel.selectedPresetInBank)
            slots.add (juce::String (slot));

        return slots.joinIntoString (" ");
    }
}

TEST_F (PresetPanel, DeletingTheHighlightedBankHighlightsTheOneTakingItsIndex)
{
    makeDatabase (0, { { "A", { "a" } }, { "B", { "b" } }, { "C", { "c0", "c1" } } });
    makePanel();
    panel->getBankList().selectRow (1);
    ASSERT_EQ (shownBank(), 1);

    // C moves from index 2 to 1, so the highlighted row number stays the same while its content
    // changes. The two preset rows below prove that the list was refilled: B had one preset, C has
    // two.
    manager->deleteBank (1, true);
    EXPECT_EQ (panel->getBankList().getSelectedRow(), 1);
    EXPECT_EQ (shownBank(), 1);
    EXPECT_EQ (panel->presetRows.size(), 2);

    // The last bank: nothing is highlighted and the preset list empties.
    manager->deleteBank (1, true);
    // Only A is left, at index 0, so no bank takes over index 1 and the highlight is dropped
    // instead of moving up to A.
    EXPECT_EQ (panel->getBankList().getSelectedRow(), -1);
    EXPECT_EQ (shownBank(), -1);
    EXPECT_TRUE (panel->presetRows.isEmpty());
    EXPECT_EQ ((int) core->uiProperties[Panel::lastSelectedBankKey], -1);
}

TEST_F (PresetPanel, InsertingABankBeforeKeepsEveryRememberedPresetWithItsBank)
{
    makeDatabase (0, { { "A", { "a0", "a1", "a2" } }, { "B", { "b0", "b1", "b2" } } });
    makePanel();
    panel->getBankList().selectRow (0);
    panel->getPresetList().selectRow (2);
    panel->getBankList().selectRow (1);
    panel->getPresetList().selectRow (1);
    ASSERT_EQ (remembered (*panel), "2 1");

    // The memory is indexed by bank, so an insertion at 0 must shift it: "2 1" becomes "-1 2 1",
    // where the new bank starts without a remembered slot. The highlight goes to the new bank.
    manager->insertEmptyBank (0, "New", {}, true);
    EXPECT_EQ (remembered (*panel), "-1 2 1");
    EXPECT_EQ (panel->getBankList().getSelectedRow(), 0);

    // Selecting a bank brings back its remembered slot, so A, now at row 1, shows 2 again and B,
    // at row 2, shows 1.
    panel->getBankList().selectRow (1);
    EXPECT_EQ (highlightedSlot(), 2);
    panel->getBankList().selectRow (2);
    EXPECT_EQ (highlightedSlot(), 1);

    // Moving the highlighted bank carries the highlight and the memory with it.
    manager->moveBank (2, 0, true);
    EXPECT_EQ (panel->getBankList().getSelectedRow(), 0);
    // The banks go from New, A, B to B, New, A, and their slots from "-1 2 1" to "1 -1 2".
    EXPECT_EQ (remembered (*panel), "1 -1 2");
    EXPECT_EQ (highlightedSlot(), 1);
}

TEST_F (PresetPanel, SelectionIsRestoredFromTheProcessorsUiProperties)
{
    makeDatabase (0, { { "A", { "a0", "a1" } }, { "B", { "b0", "b1", "b2" } }, { "C", { "c0" } } });
    makePanel();
    panel->getBankList().selectRow (0);
    panel->getPresetList().selectRow (1);
    panel->getBankList().selectRow (1);
    panel->getPresetList().selectRow (2);
    panel.reset();

    // Stored on destruction: the ids from the last bank to the first, and the bank row.
    EXPECT_EQ ((int) core->uiProperties[Panel::lastSelectedBankKey], 1);
    const auto* ids = core->uiProperties[Panel::presetsSelectedInBanksKey].getArray();
    ASSERT_NE (ids, nullptr);
    // C never had a preset selected, so it adds no entry; B's id comes first and A's second.
    ASSERT_EQ (ids->size(), 2);
    EXPECT_EQ ((juce::int64) ids->getReference (0), manager->getPresetId (1, 2));
    EXPECT_EQ ((juce::int64) ids->getReference (1), manager->getPresetId (0, 1));

    makePanel();
    EXPECT_EQ (shownBank(), 1);
    EXPECT_EQ (highlightedSlot(), 2);
    panel->getBankList().selectRow (0);
    EXPECT_EQ (highlightedSlot(), 1);
    panel->getBankList().selectRow (2);
    EXPECT_EQ (highlightedSlot(), -1);

    // Without a remembered bank: the preset the state came from, else bank row 0.
    panel.reset();
    // The key is removed only after the panel is gone, since the destructor would write it again.
    core->uiProperties.remove (Panel::lastSelectedBankKey);
    core->setPresetSource ("C", "c0", juce::String (manager->getPresetId (2, 0)), false);
    makePanel();
    EXPECT_EQ (shownBank(), 2);
    EXPECT_EQ (highlightedSlot(), 0);
    EXPECT_EQ (dynamic_cast<juce::Label*> (panel->findComponent ("loadedPresetLabel"))->getText(), "c0");

    panel.reset();
    core->uiProperties.remove (Panel::lastSelectedBankKey);
    core->setPresetSource ({}, {}, {}, false);
    makePanel();
    EXPECT_EQ (shownBank(), 0);

    // A remembered bank beyond the database selects nothing; ids no longer there are skipped
    // (bank A's), the others stay with their banks.
    panel.reset();
    core->uiProperties.set (Panel::lastSelectedBankKey, 7);
    // With A gone, B and C become banks 0 and 1. Ids rather than indices were stored, so B still
    // finds slot 2 and C slot 0, which gives "2 0".
    manager->deleteBank (0, false);
    makePanel();
    EXPECT_EQ (shownBank(), -1);
    EXPECT_EQ (remembered (*panel), "2 0");
}

TEST_F (PresetPanel, FlagStarTogglesOnAPlainClickAndADoubleClickThereNeverLoads)
{
    makeDatabase (4, { { "A", { "a", "" } } });
    makePanel();
    auto& list = panel->getPresetList();
    auto& model = panel->getPresetListModel();
    // The star is hit 10 pixels from the right edge of the row, the name 50 pixels from the left.
    const juce::Point<int> star (list.getVisibleRowWidth() - 10, list.getRowHeight() / 2);
    const juce::Point<int> name (50, list.getRowHeight() / 2);

    model.listBoxItemClicked (0, rowEvent (list, 0, star, leftButton));
    EXPECT_EQ (manager->getPresetFlag (0, 0), 1);
    model.listBoxItemClicked (0, rowEvent (list, 0, star, leftButton));
    EXPECT_EQ (manager->getPresetFlag (0, 0), 0);
    model.listBoxItemClicked (0, rowEvent (list, 0, name, leftButton));
    model.listBoxItemClicked (1, rowEvent (list, 1, star, leftButton));   // an empty slot has no star
    EXPECT_EQ (manager->getPresetFlag (0, 0), 0);

    // The source preset id serves as the trace of a load: it stays empty after the double click on
    // the star and holds the preset's id after the one on the name.
    model.listBoxItemDoubleClicked (0, rowEvent (list, 0, star, leftButton, 2));
    EXPECT_TRUE (core->getSetup()->getSourcePresetId().isEmpty());
    model.listBoxItemDoubleClicked (0, rowEvent (list, 0, name, leftButton, 2));
    EXPECT_EQ (core->getSetup()->getSourcePresetId(), juce::String (manager->getPresetId (0, 0)));

    // Without flags the star's place is part of the name: a double click there loads.
    core->setPresetSource ({}, {}, {}, false);
    panel->setShowFlags (false);
    model.listBoxItemClicked (0, rowEvent (list, 0, star, leftButton));
    EXPECT_EQ (manager->getPresetFlag (0, 0), 0);
    model.listBoxItemDoubleClicked (0, rowEvent (list, 0, star, leftButton, 2));
    // The source was cleared before the flags were switched off, so an id here can only come from
    // this double click.
    EXPECT_FALSE (core->getSetup()->getSourcePresetId().isEmpty());
}

TEST_F (PresetPanel, DirtyMarkFollowsTheCoresDirtyState)
{
    makeDatabase (4, { { "A", { "a" } } });
    // Set before the panel exists, so the mark shows only if the panel reads the current state
    // when it is built, not just on later changes.
    core->setStateDirty (true, false);
    makePanel();
    auto* dot = panel->findComponent ("presetDirtyIndicator");
    ASSERT_NE (dot, nullptr);
    EXPECT_TRUE (dot->isVisible());

    core->setStateDirty (false, true);
    EXPECT_FALSE (dot->isVisible());
    core->setStateDirty (true, true);
    EXPECT_TRUE (dot->isVisible());
    // The state is dirty at this point, so the mark disappears because of the load.
    ASSERT_TRUE (core->loadPreset (*manager, 0, 0).wasOk());
    EXPECT_FALSE (dot->isVisible());
}

TEST_F (PresetPanel, LayoutCutsThePresetButtonRowFromTheRight)
{
    struct Case { int fixedSlots; const char* expected; };

    // Clear takes 20 of the 300 pixels and the others share 280: three buttons get 94, 93 and 93,
    // with the spare pixel going to load, and two get 140 each.
    for (const auto& c : { Case { 0, "load 0,580 94x20 save 94,580 93x20 add 187,580 93x20 clear 280,580 20x20" },
                           Case { 4, "load 0,580 140x20 save 140,580 140x20 clear 280,580 20x20" } })
    {
        makeDatabase (c.fixedSlots, { { "A", {} } });
        makePanel();
        EXPECT_EQ (panel->findComponent ("bankListBox")->getBounds(), juce::Rectangle<int> (0, 20, 300, 260));
        EXPECT_EQ (panel->findComponent ("bankAddButton")->getBounds(), juce::Rectangle<int> (0, 280, 150, 20));
        EXPECT_EQ (panel->findComponent ("bankRemoveButton")->getBounds(), juce::Rectangle<int> (150, 280, 150, 20));
        // The preset list starts 3 pixels below the bank buttons, which end at 300, and reaches
        // down to the button row at 580.
        EXPECT_EQ (panel->findComponent ("presetListBox")->getBounds(), juce::Rectangle<int> (0, 303, 300, 277));
        EXPECT_EQ (panel->findComponent ("presetDirtyIndicator")->getBounds(), juce::Rectangle<int> (290, 5, 10, 10));

        juce::StringArray row;

        // With fixed slots there is no add button, so the lookup gives null and the entry is left
        // out of the text. The ids are shortened, "presetLoadButton" to "load", to match the
        // expected strings.
        for (const char* id : { "presetLoadButton", "presetSaveButton", "presetAddButton", "presetClearButton" })
            if (auto* b = panel->findComponent (id))
                row.add (juce::String (id).fromFirstOccurrenceOf ("preset", false, false).upToFirstOccurrenceOf ("Button", false, false).toLowerCase()
                         + " " + juce::String (b->getX()) + "," + juce::String (b->getY()) + " " + juce::String (b->getWidth()) + "x"
                         + juce::String (b->getHeight()));

        EXPECT_EQ (row.joinIntoString (" "), c.expected);
    }
}
