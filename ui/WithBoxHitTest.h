#pragma once

#include "widgets/box/BoxLookAndFeels.h"

namespace vq::box
{
    /** A widget that a sprite look-and-feel may make clickable only where its picture is: with
        a box look-and-feel the box's hit mask decides, with any other look everywhere counts
        that the widget itself accepts. Built with the widget's own constructor arguments. */
    template <class Widget>
    class WithBoxHitTest : public Widget
    {
    public:
        using Widget::Widget;

        bool hitTest (int x, int y) override
        {
            if (! Widget::hitTest (x, y))
                return false;

            if (auto* look = dynamic_cast<LookAndFeelBase*> (&this->getLookAndFeel()))
                return look->hitTestSprite (*this, x, y);

            return true;
        }
    };
}
