#pragma once

// Drawing of every picture of the panel's boxes. Each function draws in logical coordinates;
// the caller scales the graphics context for @2x frames.

#include "PanelLayout.h"

namespace zor::boxart
{
    /** The typefaces the pictures are lettered with. */
    struct Lettering
    {
        juce::Typeface::Ptr legend;   ///< scale numbers (condensed bold)
        juce::Typeface::Ptr title;    ///< titles and the name plate (bold)
    };

    /** The main background: panel, sections, scales and legends of every control. */
    void drawBackground (juce::Graphics&, const Lettering&);

    /** One knob frame at the rotation of frame index. */
    void drawKnob (juce::Graphics&, const KnobSpec&, int frame);

    /** The knob's hit mask: opaque over the knob only. */
    void drawKnobMask (juce::Graphics&, const KnobSpec&);

    enum class LeverState { normal, over, pressed };

    /** A toggle switch with its lever up or down. */
    void drawSwitch (juce::Graphics&, bool up, LeverState);

    /** The switch's hit mask: opaque over the lever's travel and its nut. */
    void drawSwitchMask (juce::Graphics&);

    /** A power lamp, off or on. */
    void drawPowerLamp (juce::Graphics&, bool on);

    /** The clipper lamp: 0 off, 1 armed, 2 glowing (drawn over the armed frame). */
    void drawClipperLamp (juce::Graphics&, int frame);

    /** A piece of the scribble notes' tape: 0 start, 1 middle, 2 end. */
    void drawTape (juce::Graphics&, int part);

    /** Size of a switch or lamp frame. */
    inline constexpr int spriteWidth = 90, spriteHeight = 60;
}
