// The response graph from snapshot pixels: grid lines and their labels, the curve's colour by
// the power switch, and the drawn curve against the equaliser's own response.

#include "product/Setup.h"
#include "ui/ResponseGraphComponent.h"

#include "UiTestSupport.h"

#include <cmath>

namespace
{
    class ResponseGraphTest : public zor::test::EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            graph = std::make_unique<ResponseGraphComponent> (*editor);
            editor->addAndMakeVisible (graph.get());
            graph->setBounds (345, 10, 280, 157);   // where the panel puts it
            graph->configure();
        }

        void TearDown() override
        {
            graph.reset();
            EditorFixture::TearDown();
        }

        juce::Image snapshot() { return graph->createComponentSnapshot (graph->getLocalBounds(), true, 1.0f); }

        static bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
        {
            return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
                   && std::abs (a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() == b.getAlpha();
        }

        void setPower (bool on)
        {
            core->setParameterBoolValue ("power", on, true);
            graph->refresh();
        }

        std::unique_ptr<ResponseGraphComponent> graph;
    };
}

TEST (ResponseGraphLabels, FormatAxisValue)
{
    const struct { float v; bool plus; const char* text; } cases[] = {
        { 1000.0f, false, "1k" }, { 20000.0f, false, "20k" }, { 3000.0f, false, "3k" }, { 30.0f, false, "30" },
        { 100.0f, false, "100" }, { 6.0f, true, "+6" }, { 0.0f, true, "0" }, { -12.0f, true, "-12" },
        { 18.0f, true, "+18" }, { 2.5f, true, "+2.5" }, { 1500.0f, false, "1.5k" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ResponseGraphComponent::formatAxisValue (c.v, c.plus), c.text) << c.v;
}

TEST_F (ResponseGraphTest, LevelLinesInTheirRows)
{
    // Without the curve only the grid is drawn: 0 dB at 60 % alpha, the others at 30 %.
    graph->setColour (ResponseGraphComponent::curveColourId, juce::Colours::transparentBlack);
    graph->setColour (ResponseGraphComponent::curveOffColourId, juce::Colours::transparentBlack);
    const auto image = snapshot();
    const int column = 20 + 30;   // clear of the frequency lines

    EXPECT_NEAR (image.getPixelAt (column, 74).getAlpha(), 153, 2);
    EXPECT_NEAR (image.getPixelAt (column, 8).getAlpha(), 77, 2);
    EXPECT_NEAR (image.getPixelAt (column, 139).getAlpha(), 77, 2);
    for (const int row : { 73, 75, 7, 9, 138, 140 })
        EXPECT_EQ (image.getPixelAt (column, row).getAlpha(), 0) << row;

    // The 1 kHz line lies 141 pixels into the 252-pixel plot.
    EXPECT_NEAR (image.getPixelAt (20 + 141, 40).getAlpha(), 77, 2);
    EXPECT_EQ (image.getPixelAt (20 + 140, 40).getAlpha(), 0);
}

TEST_F (ResponseGraphTest, CurveColourFollowsPower)
{
    // The stroke is drawn in the full colour at the curve's level.
    for (const bool on : { false, true })
    {
        setPower (on);
        EXPECT_EQ (graph->isPowerOn(), on);
        const auto expected = juce::Colour (on ? 0xFF00AEDE : 0xFF969696);
        const auto image = snapshot();
        const int row = juce::roundToInt (8.0f + 131.0f * (18.0f - graph->getCurve()[30]) / 36.0f);
        bool found = false;
        for (int y = row - 1; y <= row + 1; ++y)
            found = found || near (image.getPixelAt (20 + 30, y), expected);
        EXPECT_TRUE (found) << on << " " << image.getPixelAt (20 + 30, row).toString();
        // The fill is tinted with the same colour, and nothing is drawn above the plot.
        EXPECT_GT (image.getPixelAt (20 + 30, 120).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (20 + 30, 4).getAlpha(), 0);
    }
}

TEST_F (ResponseGraphTest, LabelsAreDrawnInTheMargins)
{
    graph->setColour (ResponseGraphComponent::curveColourId, juce::Colours::transparentBlack);
    const auto image = snapshot();
    auto inked = [&image] (juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return count;
    };

    EXPECT_GT (inked ({ 20 + 141 - 15, 139 + 1, 30, 17 }), 5);   // "1k"
    EXPECT_GT (inked ({ 0, 74 - 8, 15, 16 }), 5);                // "0"
    EXPECT_GT (inked ({ 0, 52 - 8, 15, 16 }), 5);                // "+6"
}

TEST_F (ResponseGraphTest, DrawnCurveFollowsTheModelsResponse)
{
    core->setParameterNormalisedValue ("tvx_low_boost", 1.0f, true);
    core->setParameterNormalisedValue ("tvx_high_boost", 0.6f, true);
    setPower (true);

    // The model's own answer, asked separately.
    auto* productSetup = dynamic_cast<::Setup*> (core->getSetup());
    ASSERT_NE (productSetup, nullptr);
    std::vector<float> model (252);
    ASSERT_EQ (productSetup->getResponseCurve (6, model.data(), 252), 252);
    EXPECT_GT (*std::max_element (model.begin(), model.end()), 6.0f);

    for (int i = 0; i < 252; ++i)
        ASSERT_FLOAT_EQ (graph->getCurve()[i], model[(size_t) i]) << i;

    // In the picture: the first curve-coloured row of a column is the stroke's top edge.
    graph->setColour (ResponseGraphComponent::curveColourId, juce::Colour (0xFF00AEDE));
    const auto image = snapshot();
    for (const int i : { 3, 20, 70, 110, 160, 200, 240 })
    {
        int top = -1;
        for (int y = 8; y < 139 && top < 0; ++y)
            if (near (image.getPixelAt (20 + i, y), juce::Colour (0xFF00AEDE), 40) )
                top = y;

        const float expected = 8.0f + 131.0f * (18.0f - model[(size_t) i]) / 36.0f;
        if (expected < 8.0f)
            continue;   // above the plot: cut off
        EXPECT_NEAR ((float) top, expected, 2.0f) << "column " << i << " level " << model[(size_t) i];
    }
}
