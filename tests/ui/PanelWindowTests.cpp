// The panel on a real display: pointer events injected at the window's peer go through JUCE's
// own hit-testing, so a click lands where the sprites' masks say. Skipped without an X display.

#include "PanelTestSupport.h"

namespace
{
    using namespace zor::test;

    class PanelWindowTest : public PanelFixture
    {
    protected:
        void SetUp() override
        {
            PanelFixture::SetUp();
            if (! hasDisplay())
                GTEST_SKIP() << "needs an X display";

            showPanelWindow();
            ASSERT_NE (editor->getPeer(), nullptr);
        }

        void TearDown() override
        {
            if (editor != nullptr && editor->isOnDesktop())
                editor->removeFromDesktop();
            PanelFixture::TearDown();
        }

        /** A pointer event at a point of the background, as the window system delivers it. */
        void pointer (juce::Point<int> onBackground, int buttons)
        {
            const auto at = editor->getLocalPoint (&editor->getBackground(), onBackground).toFloat();
            editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (buttons),
                                                 juce::MouseInputSource::defaultPressure,
                                                 juce::MouseInputSource::defaultOrientation, time += 20);
        }

        void pressDragRelease (juce::Point<int> at, int upPixels)
        {
            pointer (at, 0);
            pointer (at, juce::ModifierKeys::leftButtonModifier);
            for (int step = 1; step <= 4; ++step)
                pointer (at.translated (0, -upPixels * step / 4), juce::ModifierKeys::leftButtonModifier);
            pointer (at.translated (0, -upPixels), 0);
        }

        /** Whether the control's sprite mask is opaque at a point of the background. */
        bool maskAt (const char* id, juce::Point<int> onBackground) const
        {
            auto* c = named (id);
            auto* look = dynamic_cast<vq::box::LookAndFeelBase*> (&c->getLookAndFeel());
            const auto local = onBackground - c->getPosition();
            return c->getLocalBounds().contains (local) && look != nullptr && look->hitTestSprite (*c, local.x, local.y);
        }

        juce::int64 time = juce::Time::currentTimeMillis();
    };
}

TEST_F (PanelWindowTest, ClickInTheOverlapOfTwoKnobsTurnsTheOneDrawnThere)
{
    // mid_peak1_boost lies over mid_peak1_freq; find a point of their overlap that only the
    // lower knob's picture covers, and one that only the upper's covers.
    const auto lower = named ("mid_peak1_freq")->getBounds(), upper = named ("mid_peak1_boost")->getBounds();
    const auto overlap = lower.getIntersection (upper);
    ASSERT_FALSE (overlap.isEmpty());
    std::optional<juce::Point<int>> onLower, onUpper;

    for (int y = overlap.getY(); y < overlap.getBottom(); ++y)
        for (int x = overlap.getX(); x < overlap.getRight(); ++x)
        {
            const bool a = maskAt ("mid_peak1_freq", { x, y }), b = maskAt ("mid_peak1_boost", { x, y });
            if (a && ! b && ! onLower)
                onLower = juce::Point<int> (x, y);
            if (b && ! a && ! onUpper)
                onUpper = juce::Point<int> (x, y);
        }

    ASSERT_TRUE (onLower.has_value()) << "the masks leave no point of the overlap to the lower knob";

    // The lower knob is a five-step selector: 150 pixels up move it by more than one step.
    setNormalised ("mid_peak1_freq", 0.0f);
    setNormalised ("mid_peak1_boost", 0.0f);
    pressDragRelease (*onLower, 150);
    EXPECT_GT (normalised ("mid_peak1_freq"), 0.0f);
    EXPECT_EQ (normalised ("mid_peak1_boost"), 0.0f);

    if (onUpper)
    {
        setNormalised ("mid_peak1_freq", 0.0f);
        pressDragRelease (*onUpper, 150);
        EXPECT_EQ (normalised ("mid_peak1_freq"), 0.0f);
        EXPECT_GT (normalised ("mid_peak1_boost"), 0.0f);
    }
}

TEST_F (PanelWindowTest, ClickOnASwitchLeverFlipsItWithOneUndoStep)
{
    for (const char* id : { "mid_power", "tvx_power", "hpf_lpf_power" })
    {
        const auto bounds = named (id)->getBounds();
        std::vector<juce::Point<int>> leverPoints, besidePoints;
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
                (maskAt (id, { x, y }) ? leverPoints : besidePoints).push_back ({ x, y });
        ASSERT_FALSE (leverPoints.empty()) << id;
        ASSERT_FALSE (besidePoints.empty()) << id;
        // Well inside the lever, and a corner of the switch's box.
        const std::optional<juce::Point<int>> lever = leverPoints[leverPoints.size() / 2], beside = besidePoints.front();

        // Beside the lever nothing happens.
        const bool initially = parameter (id).getBoolValue();
        int steps = undoSteps();
        pointer (*beside, 0);
        pointer (*beside, juce::ModifierKeys::leftButtonModifier);
        pointer (*beside, 0);
        EXPECT_EQ (parameter (id).getBoolValue(), initially) << id;
        EXPECT_EQ (undoSteps(), steps) << id;

        pointer (*lever, 0);
        pointer (*lever, juce::ModifierKeys::leftButtonModifier);
        pointer (*lever, 0);
        EXPECT_EQ (parameter (id).getBoolValue(), ! initially) << id;
        EXPECT_EQ (undoSteps(), steps + 1) << id;
        EXPECT_EQ (editor->getLight (id)->getCurrentFrame(), initially ? 0 : 1) << id;
    }
}
