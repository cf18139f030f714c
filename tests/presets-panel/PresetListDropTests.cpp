#include "tests/presets-panel/PanelTestSupport.h"

// Drops on the two lists: the drop-index arithmetic of row drags, which files each list takes
// while they hover, and what dropped bank and preset files become.

using namespace zor::test;

namespace
{
    using Details = juce::DragAndDropTarget::SourceDetails;

    class PresetListDrops : public PanelFixture
    {
    protected:
        /** A row drag from the list onto a point of it, as the container delivers the drop. */
        static void dropRow (juce::ListBox& list, juce::DragAndDropTarget& target, int row, juce::Point<int> at)
        {
            target.itemDropped (Details (juce::var (row), &list, at));
        }
    };
}

TEST_F (PresetListDrops, RowDragsMoveBanksAndPresetsByTheInsertionIndex)
{
    struct Case { int row; float offset; const char* expected; };

    // Bank 0 dropped below row 2 (index 3) goes to position 2; on its own halves nothing moves.
    for (const auto& c : { Case { 2, 0.25f, "B C A D" }, Case { 0, -0.25f, "A B C D" }, Case { 0, 0.25f, "A B C D" } })
    {
        makeDatabase (0, { { "A", {} }, { "B", {} }, { "C", {} }, { "D", {} } });
        makePanel();
        auto& list = panel->getBankList();
        dropRow (list, list, 0, rowPoint (list, c.row, c.offset));
        juce::StringArray names;

        for (int b = 0; b < manager->getNumBanks(); ++b)
            names.add (manager->getBankName (b));

        EXPECT_EQ (names.joinIntoString (" "), c.expected) << c.row << " " << c.offset;
        EXPECT_EQ (list.getDropIndex(), -1);
    }

    // Preset 3 dropped at index 1 goes to slot 1; at index 5 (slots 0..5) to slot 4.
    for (const auto& c : { Case { 1, -0.25f, "D[p0 p3 p1 p2 p4 p5]" }, Case { 4, 0.25f, "D[p0 p1 p2 p4 p3 p5]" } })
    {
        makeDatabase (0, { { "D", { "p0", "p1", "p2", "p3", "p4", "p5" } } });
        makePanel();
        auto& list = panel->getPresetList();
        ASSERT_EQ (shownBank(), 0);
        dropRow (list, list, 3, rowPoint (list, c.row, c.offset));
        EXPECT_EQ (describe(), c.expected);
    }
}

TEST_F (PresetListDrops, DropIndexFollowsTheHoverAndPaintsTheMarker)
{
    makeDatabase (0, { { "A", {} }, { "B", {} } });
    makePanel();
    auto& list = panel->getBankList();
    const juce::StringArray files { "/tmp/a.qvb" };

    struct Case { int x, y; int expected; };
    const auto last = list.getRowPosition (1, true);

    for (const auto& c : { Case { 5, -3, 0 }, Case { 5, last.getBottom() + 2, 2 }, Case { 5, rowPoint (list, 1, 0.25f).y, 2 },
                           Case { 5, rowPoint (list, 1, -0.25f).y, 1 }, Case { -5, rowPoint (list, 0).y, -1 } })
    {
        list.fileDragMove (files, c.x, c.y);
        EXPECT_EQ (list.getDropIndex(), c.expected) << c.x << "," << c.y;
    }

    // The marker: a yellow line three pixels high across the list at the insertion point.
    list.fileDragMove (files, 5, rowPoint (list, 0, 0.25f).y);
    ASSERT_EQ (list.getDropIndex(), 1);
    auto image = list.createComponentSnapshot (list.getLocalBounds());
    const int lineY = list.getRowPosition (1, true).getY();
    EXPECT_EQ (image.getPixelAt (list.getWidth() / 2, lineY), juce::Colour (0xffffff00));
    EXPECT_NE (image.getPixelAt (list.getWidth() / 2, lineY + 4), juce::Colour (0xffffff00));

    list.fileDragExit (files);
    EXPECT_EQ (list.getDropIndex(), -1);
}

TEST_F (PresetListDrops, HoveringFilesIsRefusedUnlessEveryFileFits)
{
    makeDatabase (4, { { "A", {} } });
    makePanel();
    auto& banks = panel->getBankList();
    auto& presets = panel->getPresetList();
    ASSERT_TRUE (presets.isSlotMode());

    struct Case { juce::StringArray files; bool bankList, presetList; };

    for (const auto& c : { Case { { "a.qvb", "b.QVB" }, true, false },
                           Case { { "a.qvp", "b.qvp" }, true, false },   // two files: not in slot mode
                           Case { { "a.qvp" }, true, true },
                           Case { { "a.qvb", "b.qvp" }, false, false },
                           Case { { "a.qvp", "b.qvb" }, false, false },
                           Case { { "a.txt" }, false, false },
                           Case { {}, false, false } })
    {
        EXPECT_EQ (banks.isInterestedInFileDrag (c.files), c.bankList) << c.files.joinIntoString (",");
        EXPECT_EQ (presets.isInterestedInFileDrag (c.files), c.presetList) << c.files.joinIntoString (",");
    }
}

TEST_F (PresetListDrops, PresetFilesOnTheBankListMakeOneNewBankInFileOrder)
{
    makeDatabase (4, { { "Source", { "one", "two", "three" } }, { "Other", {} } });
    const auto f1 = writePresetFile (0, 0, "first.qvp");
    const auto f2 = writePresetFile (0, 1, "second.qvp");
    const auto f3 = writePresetFile (0, 2, "third.qvp");
    const auto bad = writeTextFile ("broken.qvp", "not xml at all");
    makePanel();
    auto& list = panel->getBankList();

    // Dropped between the two banks: a bank "New bank" there, the valid files in slots 0, 1, 2
    // (each preset keeps the name it carries).
    list.filesDropped ({ f1.getFullPathName(), bad.getFullPathName(), f2.getFullPathName(), f3.getFullPathName() },
                       5, rowPoint (list, 1, -0.25f).y);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "Source[one two three -]New bank[one two three -]Other[- - - -]");
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].title, "Invalid preset");
    EXPECT_EQ (dialogs.asked[0].message, "\"" + bad.getFullPathName() + "\"\ndoes not contain a valid preset for this product and will be skipped");
    EXPECT_EQ (dialogs.asked[0].okText, "Continue with next file");
    EXPECT_EQ (dialogs.asked[0].cancelText, "Abort");
    EXPECT_EQ (list.getDropIndex(), -1);

    // "Abort" ends the drop after the files before it.
    dialogs.asked.clear();
    dialogs.answers = { false };
    list.filesDropped ({ f1.getFullPathName(), bad.getFullPathName(), f2.getFullPathName() }, 5, 1000);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "Source[one two three -]New bank[one two three -]Other[- - - -]New bank[one - - -]");

    // Only invalid files leave no bank behind.
    dialogs.asked.clear();
    list.filesDropped ({ bad.getFullPathName(), bad.getFullPathName() }, 5, 1000);
    ASSERT_TRUE (settle());
    EXPECT_EQ (manager->getNumBanks(), 4);
    EXPECT_EQ (dialogs.asked.size(), 2u);
}

TEST_F (PresetListDrops, BankFilesAreInsertedInOrderAndAnInvalidOneIsReported)
{
    makeDatabase (4, { { "A", { "a" } }, { "B", { "b" } } });
    const auto a = writeBankFile (0, "a.qvb");
    const auto b = writeBankFile (1, "b.qvb");
    const auto bad = writeTextFile ("bad.qvb", "<bank/>");
    makePanel();
    auto& list = panel->getBankList();

    list.filesDropped ({ a.getFullPathName(), b.getFullPathName(), bad.getFullPathName() }, 5, 1000);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[a - - -]B[b - - -]A[a - - -]B[b - - -]");
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].title, "Invalid bank");
    EXPECT_EQ (dialogs.asked[0].message, "bad.qvb does not contain a valid bank for this product");
    EXPECT_EQ (dialogs.asked[0].okText, "OK");
}

TEST_F (PresetListDrops, PresetFilesOnThePresetList)
{
    // Free slot counts: inserted at the marker, after the last slot below the last row, into
    // slot 0 of an empty bank.
    makeDatabase (0, { { "A", { "a", "b" } }, { "E", {} }, { "S", { "dropped" } } });
    const auto f = writePresetFile (2, 0, "dropped.qvp");
    makePanel();
    auto& list = panel->getPresetList();
    list.filesDropped ({ f.getFullPathName() }, 5, 1000);
    ASSERT_TRUE (settle());
    list.filesDropped ({ f.getFullPathName() }, 5, rowPoint (list, 0, 0.25f).y);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[a dropped b dropped]E[]S[dropped]");
    panel->getBankList().selectRow (1);
    list.filesDropped ({ f.getFullPathName() }, 5, 3);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[a dropped b dropped]E[dropped]S[dropped]");

    // Slot mode: a filled slot asks first; "No" changes nothing; an empty slot is filled at once.
    makeDatabase (3, { { "A", { "a", "" } }, { "S", { "other" } } });
    const auto g = writePresetFile (1, 0, "other.qvp");
    makePanel();
    auto& slots = panel->getPresetList();
    dialogs.answers = { false };
    slots.filesDropped ({ g.getFullPathName() }, 5, rowPoint (slots, 0).y);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[a - -]S[other - -]");
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].title, "Overwrite preset");
    EXPECT_EQ (dialogs.asked[0].message, "The preset will be overwritten. Continue?");
    slots.filesDropped ({ g.getFullPathName() }, 5, rowPoint (slots, 1).y);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describe(), "A[a other -]S[other - -]");
    EXPECT_EQ (dialogs.asked.size(), 1u);

    const auto bad = writeTextFile ("bad.qvp", "<preset/>");
    slots.filesDropped ({ bad.getFullPathName() }, 5, rowPoint (slots, 2).y);
    ASSERT_TRUE (settle());
    EXPECT_EQ (dialogs.asked.back().title, "Invalid preset");
    EXPECT_EQ (dialogs.asked.back().message, "bad.qvp does not contain a valid preset for this product");
    EXPECT_EQ (describe(), "A[a other -]S[other - -]");
}
