// The application's window and the zoom, on the test's screen: after a zoom change the whole
// window, top bar and menu button with it, lies on the work area of its display (the zoom shown
// is lowered as far as the screen needs). ctest runs this on a 1600 x 1200 screen and again on
// a 1280 x 800 one (ui_zoom_placement_small_screen). Skipped without an X display.

#include "UiTestSupport.h"

#include "standalone/PluginStandaloneWindow.h"
#include "ui/Editor.h"
#include "ui/ZorsToolbar.h"

namespace
{
    juce::Component* findNamed (juce::Component& root, const juce::String& name)
    {
        if (root.getName() == name)
            return &root;
        for (auto* child : root.getChildren())
            if (auto* found = findNamed (*child, name))
                return found;
        return nullptr;
    }

    template <typename Type>
    Type* findOfType (juce::Component& root)
    {
        if (auto* found = dynamic_cast<Type*> (&root))
            return found;
        for (auto* child : root.getChildren())
            if (auto* found = findOfType<Type> (*child))
                return found;
        return nullptr;
    }
}

TEST (ZoomPlacementWindow, AfterAZoomChangeTheWholeWindowLiesOnTheWorkArea)
{
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    auto core = zor::test::makeBuildCore();   // the process's resources, over the build's data
    ASSERT_NE (core->getSetup(), nullptr);
    auto* prefs = vq::PluginResources::getInstance()->getPreferences();
    prefs->set (ZorsResources::userScalePercentId, 100, 0, true);
    Core::setEditorContentFactory (&Editor::createContentFor);
    vq::PluginStandaloneWindow::getSettingsFileLocation().deleteFile();

    {
        vq::PluginStandaloneWindow window ("Zor TVX", juce::Colours::black);
        window.setVisible (true);
        zor::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 3000);

        auto* editor = findOfType<Editor> (window);
        ASSERT_NE (editor, nullptr);
        auto* menuButton = findNamed (*editor, "burger menu");
        ASSERT_NE (menuButton, nullptr);

        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
        ASSERT_NE (display, nullptr);
        const auto area = display->userArea;
        const auto frameIfKnown = window.getPeer()->getFrameSizeIfPresent();
        const auto frame = frameIfKnown ? *frameIfKnown : juce::BorderSize<int>();
        const auto unzoomed = editor->getLocalBounds();
        std::cout << "screen work area " << area.toString() << ", panel " << unzoomed.toString() << std::endl;

        struct Case { int percent; juce::Point<int> from; };
        // Each changes the zoom shown, on either screen.
        const Case cases[] = {
            { 200, { 40, 30 } },
            { 100, { area.getRight() - 300, area.getBottom() - 200 } },
            { 150, { area.getRight() - 500, area.getBottom() - 400 } },
            { 50, { area.getCentreX(), area.getCentreY() } },
            { 200, { area.getRight() - 300, area.getBottom() - 200 } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.percent) + " % from " + c.from.toString());
            window.setTopLeftPosition (c.from);
            zor::test::pumpMessagesFor (20);
            prefs->set (ZorsResources::userScalePercentId, c.percent, 0, true);
            zor::test::pumpMessagesFor (50);

            // The zoom is the one asked for unless the screen is too small for it, and then the
            // largest that fits.
            const float requested = (float) c.percent / 100.0f;
            const float scale = editor->getTransform().getScaleFactor();
            const bool fitsAsAsked = (float) unzoomed.getWidth() * requested + (float) frame.getLeftAndRight() <= (float) area.getWidth()
                                  && (float) unzoomed.getHeight() * requested + (float) frame.getTopAndBottom() <= (float) area.getHeight();
            if (fitsAsAsked)
                EXPECT_FLOAT_EQ (scale, requested);
            else
                EXPECT_LT (scale, requested);
            EXPECT_GE (scale, 0.5f);

            const auto outer = frame.addedTo (window.getScreenBounds());
            EXPECT_TRUE (area.contains (outer)) << outer.toString() << " on " << area.toString();
            EXPECT_TRUE (area.contains (editor->getToolbar()->getScreenBounds())) << editor->getToolbar()->getScreenBounds().toString();
            EXPECT_TRUE (area.contains (menuButton->getScreenBounds())) << menuButton->getScreenBounds().toString();
            // (A window manager may answer a resize a little later: a pixel or two of slack.)
            EXPECT_NEAR (window.getContentComponent()->getWidth(), (float) unzoomed.getWidth() * scale, 3.0f);
        }
    }

    prefs->set (ZorsResources::userScalePercentId, 100, 0, true);
    Core::setEditorContentFactory (nullptr);
}
