/*
 * Clicks the first preset row and the first bank row with six modifier combinations and reads the
 * item texts of the menu each click opened. The click handlers of the two list models are called
 * directly, with mouse events built for a point inside the row.
 */
#include "tests/presets-panel/PanelTestSupport.h"

// The row menus' inline export comes with Alt held at the menu click, and with Shift, its second
// form (window managers such as openbox and xfwm take Alt with a mouse button).

using namespace zor::test;

namespace
{
    using PanelOptionKey = PanelFixture;
}

TEST_F (PanelOptionKey, ShiftGivesTheInlineExportAsAltDoes)
{
    makeDatabase (4, { { "A", { "a", "b" } } });
    makePanel();

    constexpr int right = juce::ModifierKeys::rightButtonModifier, left = juce::ModifierKeys::leftButtonModifier,
                  ctrl = juce::ModifierKeys::ctrlModifier, alt = juce::ModifierKeys::altModifier,
                  shift = juce::ModifierKeys::shiftModifier;

    auto& presets = panel->getPresetList();
    auto& banks = panel->getBankList();
    const juce::Point<int> inPresetRow (40, presets.getRowHeight() / 2), inBankRow (40, banks.getRowHeight() / 2);

    struct Case { int mods; bool inlineExport; };
    // Two ways to ask for the menu, right button or Ctrl with left, each plain, with Alt and with
    // Shift; only the plain ones expect the ordinary export.
    const Case cases[] = {
        { right, false }, { right | alt, true }, { right | shift, true },
        { left | ctrl, false }, { left | ctrl | alt, true }, { left | ctrl | shift, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mods);
        panel->getPresetListModel().listBoxItemClicked (0, rowEvent (presets, 0, inPresetRow, c.mods));
        // back() needs an element, so the test stops here if the click opened no menu.
        ASSERT_FALSE (dialogs.menus.empty());
        EXPECT_EQ (PanelDialogs::itemTexts (dialogs.menus.back()).contains ("Export to file (inline XML)"), c.inlineExport);
        EXPECT_EQ (PanelDialogs::itemTexts (dialogs.menus.back()).contains ("Export to file"), ! c.inlineExport);

        panel->getBankListModel().listBoxItemClicked (0, rowEvent (banks, 0, inBankRow, c.mods));
        EXPECT_EQ (PanelDialogs::itemTexts (dialogs.menus.back()).contains ("Export to file (inline XML)"), c.inlineExport);
    }
}
