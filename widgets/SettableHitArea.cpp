/*
 * Decides whether a point hits a component's shape, and stores that shape. The setters fix a kind
 * and the numbers it needs, and hitTestArea reads only the fields of the area whose kind ends the
 * chain. Falling through to the look-and-feel changes the area being asked, not the point, so a
 * shape set on a look-and-feel is read in the asking component's coordinates.
 */
#include "SettableHitArea.h"

namespace vq
{
    bool SettableHitArea::hitTestArea (int x, int y) const
    {
        const auto* area = this;

        // A look-and-feel that is itself a hit area decides for its components; the chain ends
        // at the first area that is not "ask the look-and-feel" or that has no component.
        for (int depth = 0; depth < 16; ++depth)
        {
            switch (area->kind)
            {
                case askLookAndFeel:
                {
                    const auto* component = dynamic_cast<const juce::Component*> (area);

                    if (component == nullptr)
                        return true;

                    const auto* lookAndFeelArea = dynamic_cast<const SettableHitArea*> (&component->getLookAndFeel());

                    // A component may be its own look-and-feel; asking again would repeat itself,
                    // so it counts as a hit.
                    if (lookAndFeelArea == nullptr || lookAndFeelArea == area)
                        return true;

                    area = lookAndFeelArea;
                    continue;
                }

                case rectangle:
                    // Right and bottom edges are outside: rectX 10 with rectWidth 5 takes x from
                    // 10 to 14, and a zero width never hits.
                    return x >= area->rectX && y >= area->rectY
                        && x < area->rectX + area->rectWidth && y < area->rectY + area->rectHeight;

                case circle:
                {
                    const auto dx = (float) x - area->centreX;
                    const auto dy = (float) y - area->centreY;
                    return dx * dx + dy * dy <= area->squaredRadius;
                }

                default:
                    return true;
            }
        }

        // Reached when 16 hops found no final shape, as when look-and-feels refer to each other in
        // a ring.
        return true;
    }

    void SettableHitArea::setHitAreaWholeBounds() noexcept       { kind = wholeBounds; }
    void SettableHitArea::setHitAreaFromLookAndFeel() noexcept   { kind = askLookAndFeel; }

    void SettableHitArea::setHitAreaRectangle (int x, int y, int width, int height) noexcept
    {
        kind = rectangle;
        rectX = x;
        rectY = y;
        rectWidth = width;
        rectHeight = height;
    }

    void SettableHitArea::setHitAreaCircle (float x, float y, float radius) noexcept
    {
        kind = circle;
        centreX = x;
        centreY = y;
        squaredRadius = radius * radius;
    }
}
