#pragma once

// The top bar's icons: stroked outlines in a 60 by 60 design area.

#include <juce_graphics/juce_graphics.h>

/** The icon outlines of the top bar's buttons and how they are stroked and placed. */
namespace ZorsToolbarIcons
{
    /** The area every icon is drawn in. */
    inline const juce::Rectangle<float> designArea { 0.0f, 0.0f, 60.0f, 60.0f };

    /** 3.5 pixels (of the design area), mitred joints, butt ends. */
    juce::PathStrokeType stroke();

    juce::Path power();
    juce::Path leftChevron();
    juce::Path rightChevron();
    /** Placed at the right of its button and centred vertically. */
    juce::Path downChevron();
    juce::Path undoArrow();
    juce::Path redoArrow();
    juce::Path burger();
}
