#pragma once

// A hit shape for a component: its whole bounds, a rectangle, a circle, or whatever its
// look-and-feel's own hit area says.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** A mix-in holding a component's hit shape. Components using it override hitTest with the
        plain juce::Component::hitTest first and, only when that hits, hitTestArea. */
    class SettableHitArea
    {
    public:
        enum Kind
        {
            wholeBounds = 0,
            askLookAndFeel = 1,
            rectangle = 2,
            circle = 3
        };

        virtual ~SettableHitArea() = default;

        /** Whether the point (component coordinates) lies in the hit shape. */
        bool hitTestArea (int x, int y) const;

        void setHitAreaWholeBounds() noexcept;
        void setHitAreaFromLookAndFeel() noexcept;
        void setHitAreaRectangle (int x, int y, int width, int height) noexcept;
        void setHitAreaCircle (float centreX, float centreY, float radius) noexcept;

        int getHitAreaKind() const noexcept { return kind; }

    private:
        int kind = askLookAndFeel;
        int rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0;
        float centreX = 0.0f, centreY = 0.0f, squaredRadius = 0.0f;
    };
}
