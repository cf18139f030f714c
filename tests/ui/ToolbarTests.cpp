// The top bar itself: its children and their places, the first bank it makes, the name map,
// the name label, the unsaved-changes dot, A/B and the icons.

#include "ui/ZorsToolbarIcons.h"

#include "ToolbarTestSupport.h"

using zor::test::ToolbarFixture;

namespace
{
    // Adds nothing to the fixture but a name for this group of tests. Each test builds its own bar
    // with makeToolbar, because many need another database or other options first. Building again
    // destroys the old bar, so child pointers must be fetched anew.
    class Toolbar : public ToolbarFixture {};
}

TEST_F (Toolbar, LayoutAtFortyPixels)
{
    auto& bar = makeToolbar();
    const int w = bar.getWidth();

    // Groups stand 5 pixels apart and buttons within a group 1 pixel: previous starts at 40, next
    // at 40 + 30 + 1 = 71, the menu button at 102. The two copy buttons share one place, as only
    // one of them shows at a time. The last three are placed from the right edge, so at a width of
    // 800 they start at 765, 730 and 699.
    const std::vector<std::pair<juce::String, juce::Rectangle<int>>> expected {
        { "powerSwitch", { 5, 5, 30, 30 } },
        { "loadPreviousPresetButton", { 40, 5, 30, 30 } },
        { "loadNextPresetButton", { 71, 5, 30, 30 } },
        { "openMenuButton", { 102, 5, 320, 30 } },
        { "saveButton", { 423, 5, 75, 15 } },
        { "saveAsButton", { 423, 20, 75, 15 } },
        { "presetDirtyIndicator", { 107, 5, 10, 30 } },
        { "presetName", { 122, 5, 270, 30 } },
        { "aButton", { 503, 5, 30, 30 } },
        { "abCopyButton", { 534, 5, 30, 30 } },
        { "baCopyButton", { 534, 5, 30, 30 } },
        { "bButton", { 565, 5, 30, 30 } },
        { "burger menu", { w - 35, 5, 30, 30 } },
        { "redoButton", { w - 70, 5, 30, 30 } },
        { "undoButton", { w - 101, 5, 30, 30 } },
    };

    for (const auto& [name, bounds] : expected)
    {
        auto* child = bar.findChild (name);
        ASSERT_NE (child, nullptr) << name;
        EXPECT_EQ (child->getBounds(), bounds) << name;
    }

    // The children in the order they lie, bottom to top; the label lies above the menu button.
    juce::StringArray order;
    // JUCE keeps children from back to front, so a later name is drawn over an earlier one and
    // gets the mouse first.
    for (auto* child : bar.getChildren())
        order.add (child->getName());
    EXPECT_EQ (order.joinIntoString (","), "powerSwitch,loadPreviousPresetButton,loadNextPresetButton,openMenuButton,"
                                           "saveButton,saveAsButton,presetName,presetDirtyIndicator,aButton,bButton,"
                                           "abCopyButton,baCopyButton,undoButton,redoButton,burger menu");

    auto* label = dynamic_cast<juce::Label*> (bar.findChild ("presetName"));
    ASSERT_NE (label, nullptr);
    // Both start as true, so the checks below can pass only if the call really sets them to false.
    bool clicks = true, childClicks = true;
    label->getInterceptsMouseClicks (clicks, childClicks);
    // The label covers part of the menu button. If it took clicks, a click on the preset name
    // would not open the menu.
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    const auto font = label->getFont();
    // The font is sized by its ascent, 0.7 of the label's height: 21 of 30 pixels.
    EXPECT_NEAR (font.getAscent(), 0.7f * 30.0f, 0.01f);
}

TEST_F (Toolbar, BankModeAndUndoAtTheLeftLayOutOtherwise)
{
    auto options = ZorsEditor::Options();
    // Plain options, without the product's undo and redo at the right.
    options.bankMode = true;
    auto& bar = makeToolbar (options);

    // SAVE takes the full 30 pixels that it shares with SAVE AS in simple mode, 15 each.
    EXPECT_EQ (bar.findChild ("saveButton")->getBounds(), juce::Rectangle<int> (423, 5, 75, 30));
    // The button still exists and findChild returns it, but it has been added to no component, so
    // it cannot be seen or clicked.
    EXPECT_EQ (bar.findChild ("saveAsButton")->getParentComponent(), nullptr);
    // Undo follows the B button, which ends at 565 + 30 = 595, after a gap of 5; redo comes 1
    // pixel after undo.
    EXPECT_EQ (bar.findChild ("undoButton")->getBounds(), juce::Rectangle<int> (600, 5, 30, 30));
    EXPECT_EQ (bar.findChild ("redoButton")->getBounds(), juce::Rectangle<int> (631, 5, 30, 30));
    EXPECT_TRUE (bar.getPresetNameMap().empty()) << "bank mode keeps no name map";
}

TEST_F (Toolbar, AnEmptyUserDatabaseGetsExactlyOneBank)
{
    while (manager()->getNumBanks() > 0)
        ASSERT_TRUE (manager()->deleteBank (0, true));

    // Building the bar is enough to make the bank; no click is needed.
    makeToolbar();
    ASSERT_EQ (manager()->getNumBanks(), 1);
    EXPECT_EQ (manager()->getBankName (0), "Presets");
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 0);

    makeToolbar();
    EXPECT_EQ (manager()->getNumBanks(), 1) << "a bank that exists is kept";

    // A database that takes no bank leaves the bar without one.
    ASSERT_TRUE (manager()->deleteBank (0, true));
    manager()->close();
    makeToolbar();
    EXPECT_EQ (manager()->getNumBanks(), 0);
    EXPECT_TRUE (toolbar->getPresetNameMap().empty());
}

TEST_F (Toolbar, NameMapSharesOneEntryForNamesThatDifferInCase)
{
    // The names that differ in case are in slots 1 and 5. Their shared entry keeps the first
    // spelling as its key and the later slot as its value, so "warm" leads to 5. The empty slots 2
    // and 4 get no entry.
    useBank ({ "Bright", "warm", "", "Air", "", "WARM", "Zed" });
    auto& bar = makeToolbar();

    // A reference, not a copy: the checks after each change below read the same map as the bar
    // rebuilds it.
    const auto& map = bar.getPresetNameMap();
    // Copied into a list so that the comparison covers the order of the entries as well as their
    // content.
    std::vector<std::pair<juce::String, int>> entries (map.begin(), map.end());
    const std::vector<std::pair<juce::String, int>> expected { { "Air", 3 }, { "Bright", 0 }, { "warm", 5 }, { "Zed", 6 } };
    EXPECT_EQ (entries, expected);

    // Every change of the database rebuilds it.
    ASSERT_TRUE (manager()->renamePreset (0, 6, "Alpha", true));
    // "Alpha" comes after "Air", so the first entry stays. The lookup of "alpha" on the next line
    // finds it because the keys are compared without case.
    EXPECT_EQ (map.begin()->first, "Air");
    EXPECT_EQ (bar.getPresetNameMap().count ("alpha"), 1u);
    ASSERT_TRUE (manager()->deletePreset (0, 0, true));
    EXPECT_EQ (bar.getPresetNameMap().count ("Bright"), 0u);

    // Moved slots and banks move the indices: the map follows, so no name points elsewhere.
    ASSERT_TRUE (manager()->movePreset (0, 2, 0, true));   // "Air" to the front
    EXPECT_EQ (bar.getPresetNameMap().at ("Air"), 0);
    // The bank with the presets becomes bank 1, and the map covers the first bank only.
    ASSERT_TRUE (manager()->insertEmptyBank (0, "Before", {}, true));
    EXPECT_TRUE (bar.getPresetNameMap().empty()) << "the new first bank has no presets";
}

TEST_F (Toolbar, NameLabelAndDotFollowTheCore)
{
    auto& bar = makeToolbar();
    auto* label = dynamic_cast<juce::Label*> (bar.findChild ("presetName"));
    auto* dot = bar.findChild ("presetDirtyIndicator");

    core->setPresetSource ("Factory", "Lead", "7", true);
    // Clears the unsaved mark so that the dot starts hidden and its appearance below comes from
    // the parameter change.
    core->setStateDirty (false, true);
    EXPECT_EQ (label->getText(), "Lead") << "outside bank mode the bank is never shown";
    EXPECT_FALSE (dot->isVisible());

    setParameter ("mid_level", 0.8f);
    EXPECT_TRUE (core->isStateDirty());
    EXPECT_TRUE (dot->isVisible());

    auto options = ZorsEditor::Options();
    options.bankMode = true;
    // This destroys the first bar together with its label and dot. The label is therefore looked
    // up again, and the old dot is not touched any more. The new bar must show the source that was
    // set before it existed.
    auto& bankBar = makeToolbar (options);
    label = dynamic_cast<juce::Label*> (bankBar.findChild ("presetName"));
    EXPECT_EQ (label->getText(), "Factory - Lead");
    core->setPresetSource ({}, "Lone", {}, true);
    EXPECT_EQ (label->getText(), "Lone") << "no bank name, no separator";
}

TEST_F (Toolbar, ABButtonsSwapAndCopy)
{
    makeToolbar();
    // The references stay valid through the test, since the bar is built only once.
    auto& a = button ("aButton");
    auto& b = button ("bButton");
    auto& abCopy = button ("abCopyButton");
    auto& baCopy = button ("baCopyButton");

    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());
    EXPECT_TRUE (abCopy.isVisible());
    EXPECT_FALSE (baCopy.isVisible());

    // Clicking the active A changes nothing.
    setParameter ("mid_level", 0.9f);
    // triggerClick goes through the button's own click handling, so toggle states are tested too.
    // It only posts the click, which is why messages are pumped before each check. The click
    // helper of the fixture calls the bar directly instead.
    a.triggerClick();
    zor::test::pumpMessagesFor (20);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_TRUE (core->isAbSlotA());
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.9f);

    // B holds the start state (A's copy at start-up); switching swaps.
    b.triggerClick();
    zor::test::pumpMessagesFor (20);
    EXPECT_FALSE (core->isAbSlotA());
    EXPECT_TRUE (b.getToggleState());
    EXPECT_FALSE (a.getToggleState());
    EXPECT_FALSE (abCopy.isVisible());
    EXPECT_TRUE (baCopy.isVisible());
    // The value B held from the start. It must differ from 0.9, or the switch would have left A's
    // state in place.
    const float bValue = parameter ("mid_level");
    EXPECT_NE (bValue, 0.9f);

    a.triggerClick();
    zor::test::pumpMessagesFor (20);
    // The 0.9 set in A was kept while B was active.
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.9f);

    // Copy A to B, then B shows A's state.
    abCopy.triggerClick();
    zor::test::pumpMessagesFor (20);
    b.triggerClick();
    zor::test::pumpMessagesFor (20);
    EXPECT_FALSE (core->isAbSlotA());
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.9f);

    // And B to A.
    setParameter ("mid_level", 0.2f);
    // This button shows only while B is active, as it is now. After the copy A gives 0.2, no
    // longer its own 0.9.
    baCopy.triggerClick();
    zor::test::pumpMessagesFor (20);
    a.triggerClick();
    zor::test::pumpMessagesFor (20);
    EXPECT_TRUE (core->isAbSlotA());
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.2f);
}

TEST (ToolbarIcons, OutlinesInTheDesignArea)
{
    struct Case { const char* name; juce::Path path; juce::Rectangle<float> bounds; };
    // The bounds are x, y, width and height. The right chevron mirrors the left in an area 60
    // wide: 22 to 35 becomes 25 to 38. Undo and redo mirror each other likewise, 10 to 46 and 14
    // to 50.
    const std::vector<Case> cases {
        { "left chevron", ZorsToolbarIcons::leftChevron(), { 22, 12, 13, 36 } },
        { "right chevron", ZorsToolbarIcons::rightChevron(), { 25, 12, 13, 36 } },
        { "down chevron", ZorsToolbarIcons::downChevron(), { 19, 20, 22, 20 } },
        { "burger", ZorsToolbarIcons::burger(), { 12, 15, 36, 30 } },
        { "power", ZorsToolbarIcons::power(), { 10, 5, 40, 45 } },
        // Three quarters of a circle of radius 16 about (30, 30), the head at its end.
        { "undo", ZorsToolbarIcons::undoArrow(), { 10, 14, 36, 32 } },
        { "redo", ZorsToolbarIcons::redoArrow(), { 14, 14, 36, 32 } },
    };

    // The outline's own extent (not that of its curves' control points).
    const auto outlineBounds = [] (const juce::Path& path)
    {
        // The limits start inside out, so the first point sets all four. A path without segments
        // keeps them and gives a negative width, which fails the checks.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        // Turns the curves into short straight lines. The tolerance of 0.01 is well below the 0.1
        // allowed in the checks.
        for (juce::PathFlatteningIterator it (path, {}, 0.01f); it.next();)
        {
            x0 = juce::jmin (x0, it.x1, it.x2);
            y0 = juce::jmin (y0, it.y1, it.y2);
            x1 = juce::jmax (x1, it.x1, it.x2);
            y1 = juce::jmax (y1, it.y1, it.y2);
        }
        return juce::Rectangle<float> (x0, y0, x1 - x0, y1 - y0);
    };

    for (const auto& c : cases)
    {
        const auto bounds = outlineBounds (c.path);
        EXPECT_NEAR (bounds.getX(), c.bounds.getX(), 0.1f) << c.name;
        EXPECT_NEAR (bounds.getY(), c.bounds.getY(), 0.1f) << c.name;
        EXPECT_NEAR (bounds.getWidth(), c.bounds.getWidth(), 0.1f) << c.name;
        EXPECT_NEAR (bounds.getHeight(), c.bounds.getHeight(), 0.1f) << c.name;
    }

    // The bounds above are those of the bare outline; a stroke 3.5 wide reaches 1.75 beyond it on
    // either side, so the stroke is checked on its own.
    const auto stroke = ZorsToolbarIcons::stroke();
    EXPECT_FLOAT_EQ (stroke.getStrokeThickness(), 3.5f);
    EXPECT_EQ (stroke.getJointStyle(), juce::PathStrokeType::mitered);
    EXPECT_EQ (stroke.getEndStyle(), juce::PathStrokeType::butt);
}
