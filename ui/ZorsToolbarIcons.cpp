/*
 * Builds each icon as a juce::Path in a 60 by 60 area centred on (30, 30), without colour or
 * button size. The shapes come from two private helpers or from direct path calls, and stroke()
 * supplies the line width and ends. Each call returns a fresh path, so the icons share no state.
 */
#include "ui/ZorsToolbarIcons.h"

namespace ZorsToolbarIcons
{
    namespace
    {
        juce::Path polyline (std::initializer_list<juce::Point<float>> points)
        {
            juce::Path path;
            bool first = true;

            for (auto point : points)
            {
                // On an empty path lineTo would begin at (0, 0), so the first point has to open
                // the sub-path.
                if (first)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
                first = false;
            }

            return path;
        }

        /** A quarter-circle-and-more arc with a small triangular head at its end. */
        juce::Path arrow (float fromRadians, float toRadians)
        {
            juce::Path path;
            path.addCentredArc (30.0f, 30.0f, 16.0f, 16.0f, 0.0f, fromRadians, toRadians, true);

            const auto p = path.getCurrentPosition();
            // The arc of undoArrow() ends at (14, 30), so its head runs (10, 30), (14, 34), (18,
            // 30): a triangle pointing down.
            path.startNewSubPath (p + juce::Point<float> (-4.0f, 0.0f));
            path.lineTo (path.getCurrentPosition() + juce::Point<float> (4.0f, 4.0f));
            path.lineTo (path.getCurrentPosition() + juce::Point<float> (4.0f, -4.0f));
            path.closeSubPath();
            return path;
        }
    }

    juce::PathStrokeType stroke()
    {
        return juce::PathStrokeType (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    }

    juce::Path power()
    {
        auto path = polyline ({ { 30.0f, 30.0f }, { 30.0f, 5.0f } });
        // JUCE measures arc angles clockwise from the top, so 30 to 330 degrees leaves a 60 degree
        // gap around the upright line.
        path.addCentredArc (30.0f, 30.0f, 20.0f, 20.0f, 0.0f, 0.5235988f, 5.759587f, true);
        return path;
    }

    juce::Path leftChevron()  { return polyline ({ { 35.0f, 12.0f }, { 22.0f, 30.0f }, { 35.0f, 48.0f } }); }
    juce::Path rightChevron() { return polyline ({ { 25.0f, 12.0f }, { 38.0f, 30.0f }, { 25.0f, 48.0f } }); }
    juce::Path downChevron()  { return polyline ({ { 19.0f, 20.0f }, { 30.0f, 40.0f }, { 41.0f, 20.0f } }); }

    // From the bottom over the right and the top to the left, 270 degrees anticlockwise;
    // redoArrow() is its mirror image.
    juce::Path undoArrow() { return arrow (juce::MathConstants<float>::pi, -juce::MathConstants<float>::halfPi); }
    juce::Path redoArrow() { return arrow (-juce::MathConstants<float>::pi, juce::MathConstants<float>::halfPi); }

    juce::Path burger()
    {
        juce::Path path;

        for (float y : { 15.0f, 30.0f, 45.0f })
        {
            path.startNewSubPath (12.0f, y);
            path.lineTo (48.0f, y);
        }

        return path;
    }
}
