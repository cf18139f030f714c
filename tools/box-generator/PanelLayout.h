#pragma once

// The panel's controls as the pictures see them: where each knob, switch and light sits on the
// background, how it turns and what its scale says.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zor::boxart
{
    /** Frames of a continuous knob: odd, so that the middle of the travel has a frame of its
        own. The figures fit every box, decoded, within the application's memory budget. */
    inline constexpr int bigKnobFrames = 33;
    inline constexpr int smallKnobFrames = 49;

    /** Logical size of the main background. */
    inline constexpr int panelWidth = 893, panelHeight = 600;

    /** Where the response graph lies on the background. */
    inline const juce::Rectangle<int> graphArea { 345, 10, 280, 157 };

    enum class KnobStyle
    {
        round,       ///< round skirted knob with a pointer line (continuous controls)
        chickenHead  ///< pointer knob for stepped selectors
    };

    struct KnobSpec
    {
        const char* id;
        juce::Rectangle<int> bounds;   ///< on the background
        bool small;
        KnobStyle style;
        std::vector<juce::String> steps; ///< stepped knobs: the legend of each step
        std::vector<juce::String> marks; ///< continuous knobs: legends spread evenly over the travel
        int ticks;                     ///< continuous knobs: ticks spread evenly over the travel
        const char* title;
        std::vector<float> markAt = {};  ///< travel positions of the marks when not even

        bool isStepped() const { return ! steps.empty(); }
        int getNumFrames() const { return isStepped() ? (int) steps.size() : (small ? smallKnobFrames : bigKnobFrames); }

        /** Centre of the knob inside its frame. */
        juce::Point<float> getCentre() const
        {
            return { (float) bounds.getWidth() * 0.5f, (float) bounds.getHeight() * 0.5f + (small ? 1.0f : 0.0f) };
        }

        float getKnobRadius() const { return small ? 15.0f : (style == KnobStyle::round ? 25.0f : 22.0f); }

        /** Radius the mask covers: the knob with its pointer. */
        float getMaskRadius() const { return style == KnobStyle::chickenHead ? 33.0f : getKnobRadius() + 3.0f; }

        /** Rotation of frame i in radians, clockwise from 12 o'clock. */
        float getAngle (int frame) const;

        /** Rotation of a legend at a travel position from 0 to 1. */
        float getAngleAt (float position) const;

        /** The travel of the knob in radians. */
        float getSpan() const;
    };

    /** The 21 knobs, in the order of their boxes. */
    const std::vector<KnobSpec>& getKnobs();

    struct SwitchSpec
    {
        const char* id;
        juce::Rectangle<int> bounds;
        const char* ledId;
        juce::Rectangle<int> ledBounds;
        const char* title;
    };

    /** The three power switches with their lights. */
    const std::vector<SwitchSpec>& getSwitches();

    /** The panel's three sections: the frame on the background and the title printed on it. */
    struct SectionSpec
    {
        juce::Rectangle<float> area;
        const char* title;
    };

    const std::vector<SectionSpec>& getSections();

    /** What the background prints by each power switch (its two positions), above each light,
        and by the clipper light. */
    inline constexpr const char* switchOnText = "ON";
    inline constexpr const char* switchOffText = "OFF";
    inline constexpr const char* powerLightText = "POWER";
    inline constexpr const char* clipperLightText = "CLIPPING";

    /** The clipper light on the background. */
    inline const juce::Rectangle<int> clipperLightBounds { 787, 28, 90, 60 };

    /** Size of the tape strips of the scribble notes (logical pixels). */
    inline constexpr int tapeHeight = 24, tapeEndWidth = 12, tapeMidWidth = 32;
}
