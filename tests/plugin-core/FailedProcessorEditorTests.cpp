// The editor of the failed-load processor: what it paints and when it shows the error.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin-core/FailedAudioProcessor.h"
#include "plugin-core/PluginResources.h"
#include "support/TestSupport.h"

namespace
{
    // Counts the calls instead of running the base class's showError, so the paint and click tests
    // see when the error is raised without a box opening.
    struct CountingEditor : FailedAudioProcessorEditor
    {
        using FailedAudioProcessorEditor::FailedAudioProcessorEditor;
        void showError() override { ++shown; }
        int shown = 0;
    };

    // The image starts out fully transparent, so a pixel with alpha 0 afterwards is one the editor
    // left alone. jmax keeps the image valid for an editor of size zero.
    juce::Image paintAt (FailedAudioProcessorEditor& editor, int w, int h)
    {
        editor.setSize (w, h);
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        return image;
    }

    /** Leftmost and rightmost columns with a light pixel in the given rows. */
    juce::Range<int> lightColumns (const juce::Image& image, int top, int bottom)
    {
        // When no light pixel replaces these, Range lifts the end to the start: a 300-wide image
        // gives 300..300, length 0, and the width check fails.
        int left = image.getWidth(), right = -1;

        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }

        // right is itself a light column, so the length is one less than the columns spanned: 15
        // and 284 give 269.
        return { left, right };
    }
}

TEST (FailedAudioProcessorEditor, PaintsBothTextsAcrossNinetyPercentOfTheWidth)
{
    FailedAudioProcessor processor (nullptr);
    CountingEditor editor (processor);

    const auto tiny = paintAt (editor, 9, 200);
    for (int y = 0; y < tiny.getHeight(); y += 10)
        EXPECT_EQ (tiny.getPixelAt (4, y).getAlpha(), 0) << "a 9-pixel editor paints nothing";

    const auto image = paintAt (editor, 300, 200);
    EXPECT_EQ (image.getPixelAt (1, 0).getRed(), 0x20);
    EXPECT_GT (image.getPixelAt (1, 199).getRed(), 0x80) << "the gradient runs to dark red at the bottom";

    for (const auto columns : { lightColumns (image, 0, 100), lightColumns (image, 110, 200) })
    {
        // Ninety percent of 300 is 270; the bounds leave room for how the glyphs fill that width.
        EXPECT_GE (columns.getLength(), 240) << columns.getStart() << ".." << columns.getEnd();
        EXPECT_LE (columns.getLength(), 285) << columns.getStart() << ".." << columns.getEnd();
        // Start plus end is twice the centre, so 300 stands for column 150 and the tolerance of 20
        // lets the centre be off by 10.
        EXPECT_NEAR (columns.getStart() + columns.getEnd(), 300, 20) << "centred";
    }
}

TEST (FailedAudioProcessorEditor, ShowsTheErrorOnceByItselfAndAgainOnEveryClick)
{
    FailedAudioProcessor processor (nullptr);
    CountingEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 300);
    EXPECT_EQ (editor.getHeight(), 200);
    // Construction alone must not raise the error: it comes from the message loop, which first
    // runs below.
    EXPECT_EQ (editor.shown, 0);

    zor::test::pumpMessagesFor (50);
    EXPECT_EQ (editor.shown, 1);

    // Handed straight to mouseUp, so no real mouse input is involved. The count rises inside the
    // calls: one from the loop and two clicks make 3 before messages run again.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &editor, &editor, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    editor.mouseUp (click);
    editor.mouseUp (click);
    EXPECT_EQ (editor.shown, 3);
    zor::test::pumpMessagesFor (30);
    EXPECT_EQ (editor.shown, 3);
}

TEST (FailedAudioProcessorEditor, TheErrorBoxIsTheEditorsOwnAndClosesWithIt)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "no display: the error box is a window";

    // EXPECT rather than ASSERT, since a fatal assertion returns void and this lambda returns the
    // editor; the callers check the box themselves.
    auto openEditor = [] (FailedAudioProcessor& processor)
    {
        auto editor = std::make_unique<FailedAudioProcessorEditor> (processor);
        EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return editor->getErrorBox() != nullptr; })) << "the error box never opened";
        return editor;
    };

    // The host closes the editor (and then deletes the processor) while the box is open: the
    // box goes at once, and its end reaches nothing.
    for (const bool processorToo : { false, true })
    {
        SCOPED_TRACE (processorToo ? "editor, then processor deleted" : "editor deleted");
        auto processor = std::make_unique<FailedAudioProcessor> (nullptr);
        auto editor = openEditor (*processor);
        // Turns null when the component is deleted, so the box can be tested afterwards without a
        // dangling pointer.
        juce::Component::SafePointer<juce::Component> box (editor->getErrorBox());
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (box->isVisible());
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), box.getComponent());

        editor.reset();
        if (processorToo)
            processor.reset();

        // Checked before any message runs: the box must be deleted along with the editor, not by a
        // later callback.
        EXPECT_EQ (box, nullptr);
        // Lets anything still queued run, in the second pass with the processor gone too, before
        // counting the modal components.
        zor::test::pumpMessagesFor (30);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    // Answered while the editor lives, the box leaves the screen; a click opens the next one.
    FailedAudioProcessor processor (nullptr);
    auto editor = openEditor (processor);
    juce::Component::SafePointer<juce::AlertWindow> box (editor->getErrorBox());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), vq::PluginResources::getProductDisplayName() + " Error");
    juce::TextButton* ok = nullptr;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "OK")
            ok = button;
    ASSERT_NE (ok, nullptr);
    // triggerClick only posts the click, so the box closes once messages are pumped.
    ok->triggerClick();
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return editor->getErrorBox() == nullptr; })) << "OK did not close the box";
    // An answered box is hidden but not yet deleted: getErrorBox() no longer gives it, while the
    // SafePointer still does.
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->isVisible());

    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  editor.get(), editor.get(), juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    editor->mouseUp (click);
    EXPECT_NE (editor->getErrorBox(), nullptr);
    editor.reset();
    zor::test::pumpMessagesFor (30);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

#include "CoreTestProduct.h"

TEST (PluginCoreEditor, ShowsTheCoresEditorContent)
{
    zor::test::HostedCore hosted;
    // Declared after hosted, so the editor is destroyed before the processor that made it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.processor->createEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->getNumChildComponents(), 1);

    auto* label = dynamic_cast<juce::Label*> (editor->getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getName(), "editorContent");
    EXPECT_EQ (label->getText(), "Editor Content");
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 150);
    EXPECT_TRUE (hosted.core->shouldConfirmLosingChanges());
}
