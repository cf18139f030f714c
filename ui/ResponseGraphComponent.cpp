/*
 * Draws the response curve and its grid from numbers that the product's setup supplies.
 * configure() fixes the margins and sizes the curve to one level per pixel column, refresh() fills
 * it, and paint() turns the levels into a path. Grid positions are asked of the setup during
 * painting, so without one the grid lines for all frequencies fall on the left edge. The plot's
 * vertical limits are stored by configure(), while paint() takes its other measures from the
 * current bounds, so the two agree only if configure() runs after a resize.
 */
#include "ui/ResponseGraphComponent.h"

#include "product/Setup.h"
#include "ui/PanelBoxes.h"
#include "ui/ZorsEditor.h"

#include <cmath>

namespace
{
    const juce::Colour gridColour { 0xFFF0F0D4 };

    ::Setup* productSetupOf (ZorsEditor* editor)
    {
        // Each link may be missing: the editor, its core, or a setup of the product's own type.
        // The cast gives null for any other setup, and callers then keep what they have.
        auto* core = editor != nullptr ? editor->getCore() : nullptr;
        return core != nullptr ? dynamic_cast<::Setup*> (core->getSetup()) : nullptr;
    }
}

ResponseGraphComponent::ResponseGraphComponent (ZorsEditor& owner)
    : editor (&owner)
{
    setColour (curveColourId, juce::Colour (0xFF00AEDE));
    setColour (curveOffColourId, juce::Colour (0xFF969696));
}

ResponseGraphComponent::~ResponseGraphComponent() = default;

void ResponseGraphComponent::configure()
{
    topLevel = 18.0f;
    bottomLevel = -18.0f;
    levelGrid = { 18.0f, 12.0f, 6.0f, 0.0f, -6.0f, -12.0f, -18.0f };
    frequencyGrid = { 30.0f, 60.0f, 100.0f, 300.0f, 600.0f, 1000.0f, 3000.0f, 6000.0f, 10000.0f, 20000.0f };
    marginTop = 8;
    marginLeft = 20;
    marginBottom = 18;
    marginRight = 8;

    // The plot is painted in local coordinates, wherever the owner puts the component.
    plotTop = (float) (getLocalBounds().getY() + marginTop);
    plotBottom = plotTop + (float) (getHeight() - marginTop - marginBottom);

    // A component 200 pixels wide leaves 172 columns after margins of 20 and 8. Before it has a
    // size the difference is negative and is held at 0.
    const int columns = juce::jmax (0, getWidth() - marginLeft - marginRight);
    curve.resize (columns);   // new entries are 0, surplus ones dropped
    fetched.resize (columns);

    if (auto* box = PanelBoxes::getFontsBox())
        font = box->getFont ("DIN-Regular Regular", 11.0f);

    refresh();
}

void ResponseGraphComponent::refresh()
{
    if (auto* setup = productSetupOf (editor))
    {
        // The model designs the curve from its own copy of the settings; its whole answer is
        // taken over at once, and an incomplete or missing one keeps the previous curve.
        const int count = curve.size();
        // With no columns the query is skipped, but the power state below is still read.
        if (count > 0 && setup->getResponseCurve (6, fetched.getRawDataPointer(), count) == count)
            std::copy (fetched.begin(), fetched.end(), curve.begin());

        power = setup->getParameterBoolValue ("power");
    }

    repaint();
}

// Linear between the two limits, which are returned exactly to avoid rounding. With the plot from
// 8 to 208, level 0 gives 8 + 200 * (-18 / -36) = 108. Levels beyond the limits are not held back;
// the clip region in paint() cuts them off.
float ResponseGraphComponent::levelToY_ (float v) const noexcept
{
    if (v == topLevel)
        return plotTop;
    if (v == bottomLevel)
        return plotBottom;
    return plotTop + (plotBottom - plotTop) * (v - topLevel) / (bottomLevel - topLevel);
}

int ResponseGraphComponent::frequencyToX_ (float frequency, int plotWidth) const
{
    auto* setup = productSetupOf (editor);
    // The array carries the frequency in, and the column comes back as the return value, counted
    // from the plot's left edge.
    float data[1] = { frequency };
    return setup != nullptr && plotWidth > 0 ? setup->getResponseCurve (3, data, plotWidth) : 0;
}

void ResponseGraphComponent::paint (juce::Graphics& g)
{
    const auto colour = findColour (power ? curveColourId : curveOffColourId);
    const auto bounds = getLocalBounds();
    const int x0 = bounds.getX() + marginLeft;
    const int y0 = bounds.getY() + marginTop;
    const int plotWidth = bounds.getWidth() - marginLeft - marginRight;
    const int plotHeight = bounds.getHeight() - marginTop - marginBottom;

    if (! colour.isTransparent())
    {
        juce::Graphics::ScopedSaveState saved (g);

        // The curve is clipped at the column of 20 kHz. Without a setup that column is 0, the clip
        // region has no width and just the grid remains visible.
        const int x20k = frequencyToX_ (20000.0f, plotWidth);
        const int clipLeft = juce::jmin (x0, marginLeft + x20k);
        g.reduceClipRegion (clipLeft, y0, juce::jmax (0, marginLeft + x20k - clipLeft), plotHeight);

        const float first = curve.isEmpty() ? 0.0f : curve.getFirst();
        const float last = curve.isEmpty() ? 0.0f : curve.getLast();
        const auto fx0 = (float) x0;

        juce::Path path;
        path.startNewSubPath (fx0, levelToY_ (first));
        for (int i = 1; i < curve.size(); ++i)
            path.lineTo (fx0 + (float) i, levelToY_ (curve.getUnchecked (i)));

        // The outline runs 10 pixels past the plot at the right, bottom and left, so that the 2
        // pixel stroke along those sides falls outside the clip and only the curve itself shows a
        // line.
        const float right = fx0 + (float) plotWidth + 10.0f;
        const float below = (float) (y0 + plotHeight) + 10.0f;
        path.lineTo (right, levelToY_ (last));
        path.lineTo (right, below);
        path.lineTo (fx0 - 10.0f, below);
        path.lineTo (fx0 - 10.0f, levelToY_ (first));

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

        // Closed only after stroking, because the fill needs a closed area under the curve while
        // the line does not.
        path.closeSubPath();
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.35f), fx0, (float) y0,
                                                 colour.withAlpha (0.1f), fx0, (float) (y0 + plotHeight), false));
        g.fillPath (path);
    }

    g.setFont (font);

    for (const float f : frequencyGrid)
    {
        const int p = frequencyToX_ (f, plotWidth);
        g.setColour (gridColour.withAlpha (0.3f));
        // One pixel taller than the plot, so the vertical line meets the horizontal one drawn at
        // the bottom level.
        g.fillRect (x0 + p, y0, 1, plotHeight + 1);
        g.setColour (gridColour);
        // The label box is 30 pixels wide and starts 15 to the left, which centres the text on its
        // grid line.
        g.drawText (formatAxisValue (f, false), x0 + p - 15, y0 + plotHeight, 30, marginBottom,
                    juce::Justification::centred, true);
    }

    for (const float v : levelGrid)
    {
        const int yv = (int) std::nearbyint (levelToY_ (v));   // halves go to the even neighbour
        g.setColour (gridColour);
        // Squeezed a little rather than cut: "+18" is a few pixels wider than the margin in our
        // label typeface.
        g.drawFittedText (formatAxisValue (v, true), 0, yv - 8, juce::jmax (marginLeft, 5) - 5, 16,
                          juce::Justification::centredRight, 1, 0.75f);
        // The zero line is drawn twice as opaque as the others, as the reference for boost and
        // cut.
        g.setColour (gridColour.withAlpha (v == 0.0f ? 0.6f : 0.3f));
        g.fillRect (x0, yv, plotWidth + 1, 1);
    }
}

juce::String ResponseGraphComponent::formatAxisValue (float v, bool withPlusSign)
{
    const float a = std::abs (v);
    juce::String text;

    // Larger values get fewer decimals, and the trimming below removes those not needed: 12
    // becomes "12.00" and then "12", while 1000 is divided down to 1 and gets its "k" at the end.
    if (a >= 1000.0f)
        text = juce::String ((double) v / 1000.0);   // shortest general form
    else
        text = juce::String (v, a >= 100.0f ? 1 : a >= 10.0f ? 2 : 3);

    // Zeros are trimmed only behind a decimal point; otherwise a text such as "20" would shrink to
    // "2".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // The sign is decided on the rounded text, so 0.0001, which is written as "0", gets no plus.
    if (withPlusSign && text.getFloatValue() > 0.0f)
        text = "+" + text;

    if (v >= 1000.0f)
        text << "k";

    return text;
}
