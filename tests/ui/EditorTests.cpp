// The editor base: zoom by "userScalePercent", note components as a function of the current
// setup, "showScribbles" without a rebuild, and its options.

#include "ui/ZorsScribbleComponent.h"

#include "UiTestSupport.h"

namespace
{
    // Changes preferences or the core's notes, then reads the effect back from live editors: the
    // fixture's own and further ones built on the same core. Zoom and note visibility are expected
    // as soon as the preference is set, while the notes of a new editor or a replaced state arrive
    // only after the message loop has been pumped. Where a change must not rebuild, a test keeps
    // the component's pointer and compares it afterwards.
    class EditorTest : public zor::test::EditorFixture {};
}

TEST_F (EditorTest, ZoomFollowsUserScalePercentWithinLimits)
{
    // The limits are 50 and 200 percent, both included: 30 is raised to 0.5 and 250 lowered to
    // 2.0, while 175 gives 1.75 unchanged.
    const struct { int percent; float scale; } cases[] = { { 30, 0.5f }, { 100, 1.0f }, { 175, 1.75f }, { 250, 2.0f }, { 50, 0.5f }, { 200, 2.0f } };
    for (const auto& c : cases)
    {
        prefs()->set (ZorsResources::userScalePercentId, c.percent, 0, true);
        const auto t = editor->getTransform();
        EXPECT_FLOAT_EQ (t.mat00, c.scale) << c.percent;
        EXPECT_FLOAT_EQ (t.mat11, c.scale) << c.percent;
        // mat02 is the horizontal shift of the transform; at zero the editor grows from its left
        // edge.
        EXPECT_FLOAT_EQ (t.mat02, 0.0f);
        EXPECT_EQ (editor->getWidth(), 800);   // only the transform changes
    }

    // A stored zoom applies to a new editor at once.
    prefs()->set (ZorsResources::userScalePercentId, 175, 0, true);
    zor::test::TestEditor second (core.get());
    EXPECT_FLOAT_EQ (second.getTransform().mat00, 1.75f);
}

TEST_F (EditorTest, NotesAppearWithTheFirstUpdateAndFollowTheSetup)
{
    core->addScribble ("one", { 100, 100 }, 24.0f, false);
    core->addScribble ("two", { 200, 100 }, 24.0f, false);
    zor::test::TestEditor fresh (core.get());
    // Both notes are in the core before this editor exists, yet it has no components until the
    // loop runs.
    EXPECT_EQ (fresh.getNumScribbleComponents(), 0);
    zor::test::pumpMessagesUntil ([&fresh] { return fresh.getNumScribbleComponents() == 2; });
    EXPECT_EQ (fresh.getScribbleComponentIds(), setup().getScribbleIds());

    // Notes lie above earlier children, in creation order.
    EXPECT_EQ (fresh.getChildComponent (fresh.getNumChildComponents() - 1),
               fresh.getScribbleComponent (setup().getScribbleIds().getLast()));

    // Any state replacement rebuilds from the new setup: one without notes leaves none.
    std::unique_ptr<juce::XmlElement> empty (::Setup().saveState());
    // The leading :: in the line above is needed, as gtest's Test class has a member function
    // named Setup that would hide the global type.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*empty, block);
    core->setStateInformation (block.getData(), (int) block.getSize());
    // A fixed wait, because pumpMessagesUntil would stop at the first moment without notes and
    // miss any that came back later.
    zor::test::pumpMessagesFor (50);
    EXPECT_EQ (setup().getScribbleIds().size(), 0);
    EXPECT_EQ (fresh.getNumScribbleComponents(), 0);
    EXPECT_EQ (editor->getNumScribbleComponents(), 0);
}

TEST_F (EditorTest, ShowScribblesHidesNewNotesAndShowsThemWithoutRebuild)
{
    // Switched off before the note is added, so the note's component has to be created hidden.
    prefs()->set (ZorsResources::showScribblesId, false, 0, true);
    EXPECT_FALSE (editor->areScribblesShown());
    const int id = addNote ("hidden", { 300, 300 }, 24.0f);
    auto* n = editor->getScribbleComponent (id);
    ASSERT_NE (n, nullptr);
    EXPECT_FALSE (n->isVisible());

    prefs()->set (ZorsResources::showScribblesId, true, 0, true);
    EXPECT_EQ (editor->getScribbleComponent (id), n);   // the same component: nothing rebuilt
    EXPECT_TRUE (n->isVisible());
}

TEST_F (EditorTest, TextSizeAndPositionChangesMoveTheNoteWithoutRebuild)
{
    const int id = addNote ("abc", { 300, 300 }, 24.0f);
    auto* n = editor->getScribbleComponent (id);
    const int width = n->getWidth();
    core->setScribbleText (id, "a much longer text", true);
    // Compared before n is used again, since a rebuild would have left it dangling.
    EXPECT_EQ (editor->getScribbleComponent (id), n);
    EXPECT_GT (n->getWidth(), width);
    core->setScribblePosition (id, { 100, 120 }, true);
    // A note's position is its centre, not its top left corner.
    EXPECT_EQ (n->getBounds().getCentre(), juce::Point<int> (100, 120));
    core->setScribbleSize (id, 42.0f, true);
    EXPECT_EQ (n->getHeight(), 42);
}

TEST_F (EditorTest, OptionsAndBase)
{
    // The preset button width and bank mode are not set here, so 320 and false below are their
    // defaults.
    const auto options = ZorsEditor::Options().withManualFile (juce::File ("/tmp/manual.pdf")).withImportExport (true).withUndoRedoAtRight (true);
    zor::test::TestEditor withOptions (core.get(), options);
    EXPECT_EQ (withOptions.getOptions().presetMenuButtonWidth, 320);
    EXPECT_EQ (withOptions.getOptions().manualFile, juce::File ("/tmp/manual.pdf"));
    EXPECT_TRUE (withOptions.getOptions().importExport);
    EXPECT_TRUE (withOptions.getOptions().undoRedoAtRight);
    EXPECT_FALSE (withOptions.getOptions().bankMode);
    EXPECT_EQ (withOptions.getName(), "content");
    EXPECT_EQ (withOptions.getCore(), core.get());
    EXPECT_EQ (withOptions.getPreferencesWindow(), nullptr);
    EXPECT_EQ (withOptions.getContentArea(), withOptions.getLocalBounds());
}
