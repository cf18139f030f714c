// Every label and button of the panel, its top bar, the Preferences and Link windows, and the
// top bar's questions shows its whole text, at 100 % and at 200 %: each text is measured in the
// font it is drawn with against the component's bounds (TextFitSupport.h).

#include "PanelTestSupport.h"
#include "TextFitSupport.h"

#include "MenuKeepingDialogs.h"

#include "ui/ZorsToolbar.h"

namespace
{
    /** With ZOR_TEXT_FIT_SNAPSHOTS naming a folder, a picture of the component at the scale, to
        look at. */
    void snapshot (juce::Component& component, float scale, const juce::String& name)
    {
        const char* folder = std::getenv ("ZOR_TEXT_FIT_SNAPSHOTS");
        if (folder == nullptr || *folder == 0)
            return;

        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
        juce::File file (juce::File (folder).getChildFile (name + ".png"));
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    class TextFit : public zor::test::PanelFixture
    {
    protected:
        void zoomTo (int percent)
        {
            vq::PluginResources::getInstance()->getPreferences()->set (ZorsResources::userScalePercentId, percent, 0, true);
            zor::test::pumpMessagesFor (10);
        }
    };

    /** While an alert window is modal: measures its texts at both scales, then presses its button
        with that text. */
    class AlertMeasurer : public juce::Timer
    {
    public:
        explicit AlertMeasurer (const juce::String& buttonToPress) : press (buttonToPress) { startTimer (20); }

        void timerCallback() override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            if (alert == nullptr || done)
                return;

            done = true;
            stopTimer();
            title = alert->getName();
            snapshot (*alert, 1.0f, "question-100");
            snapshot (*alert, 2.0f, "question-200");
            texts = zor::test::countTexts (*alert);
            for (const float scale : { 1.0f, 2.0f })
                for (const auto& problem : zor::test::textFitProblems (*alert, scale))
                    problems.add (juce::String (scale * 100.0f, 0) + " %: " + problem);

            for (auto* child : alert->getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == press)
                    b->triggerClick();
        }

        juce::String press, title;
        bool done = false;
        int texts = 0;
        juce::StringArray problems;
    };
}

TEST_F (TextFit, EveryLabelAndButtonOfThePanelShowsItsWholeText)
{
    for (const int percent : { 100, 200 })
    {
        zoomTo (percent);
        const float scale = editor->getTransform().getScaleFactor();
        ASSERT_FLOAT_EQ (scale, (float) percent / 100.0f);

        // The Preferences window's content and the Link window's are children of the editor,
        // shown or not.
        const auto& p = editor->getPreferencesControls();
        ASSERT_NE (p.content, nullptr);
        EXPECT_TRUE (editor->isParentOf (p.content.get()));
        EXPECT_GE (zor::test::countTexts (*p.content), 6);
        EXPECT_GE (zor::test::countTexts (*editor), 10);

        snapshot (*p.content, scale, "preferences-" + juce::String (percent));
        const auto problems = zor::test::textFitProblems (*editor, scale);
        EXPECT_TRUE (problems.isEmpty()) << percent << " %:\n" << problems.joinIntoString ("\n");
    }
}

TEST_F (TextFit, TheTopBarsQuestionsShowTheirWholeButtonTexts)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    // "Export all presets" asks whether to save the changes first.
    auto* manager = vq::PluginResources::getInstance()->getUserPresetManager();
    ASSERT_NE (manager, nullptr);
    if (manager->getNumBanks() == 0)
        ASSERT_TRUE (manager->insertEmptyBank (0, "Presets", {}, true));
    juce::MemoryBlock content;
    core->saveStateToMemoryBlock (content, vq::PluginSetup::presetContent);
    ASSERT_TRUE (manager->insertPreset (0, -1, "Measured", 0, &content, true, true));
    ASSERT_TRUE (core->loadPreset (*manager, 0, manager->getNumPresetsInBank (0) - 1).wasOk());
    setNormalised ("mid_level", 0.77f);
    ASSERT_TRUE (core->isStateDirty());

    vq::UserDialogs::set (nullptr);
    zor::test::MenuKeepingDialogs dialogs (vq::UserDialogs::get());
    vq::UserDialogs::set (&dialogs);

    auto* toolbar = editor->getToolbar();
    ASSERT_NE (toolbar, nullptr);
    auto* burger = dynamic_cast<juce::Button*> (toolbar->findChildWithID ("burger menu"));
    if (burger == nullptr)
        for (auto* child : toolbar->getChildren())
            if (child->getName() == "burger menu")
                burger = dynamic_cast<juce::Button*> (child);
    ASSERT_NE (burger, nullptr);

    AlertMeasurer measurer ("Cancel");
    burger->onClick();
    const bool chosen = dialogs.choose ("All presets");
    zor::test::pumpMessagesFor (200);
    vq::UserDialogs::set (nullptr);

    ASSERT_TRUE (chosen);
    ASSERT_TRUE (measurer.done) << "no question was asked";
    EXPECT_EQ (measurer.title, "Export all presets");
    EXPECT_EQ (measurer.texts, 2);
    EXPECT_TRUE (measurer.problems.isEmpty()) << measurer.problems.joinIntoString ("\n");
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}
