// The default theme's scroll bars, window frames, title-bar buttons and call-out boxes.

#include "SnowWhiteTheme.h"

namespace vq
{
    namespace
    {
        juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }
        juce::Colour black (float alpha) { return juce::Colours::black.withAlpha (alpha); }

        /** Places rectangles given along and across a scroll bar, so one recipe serves both
            orientations: "along" is y on a vertical bar and x on a horizontal one. */
        struct BarAxes
        {
            bool vertical;

            // For example, rect (2, 40, 19, 30) gives x 2, y 40, 19 wide and 30 high on a vertical
            // bar, and x 40, y 2, 30 wide and 19 high on a horizontal one.
            juce::Rectangle<int> rect (int across, int along, int acrossSize, int alongSize) const
            {
                return vertical ? juce::Rectangle<int> (across, along, acrossSize, alongSize)
                                : juce::Rectangle<int> (along, across, alongSize, acrossSize);
            }

            // The colours run along the bar, from along1 to along2, so the shading turns with the
            // bar as rect does.
            juce::ColourGradient gradient (juce::Colour c1, int along1, juce::Colour c2, int along2) const
            {
                return vertical ? juce::ColourGradient::vertical (c1, (float) along1, c2, (float) along2)
                                : juce::ColourGradient::horizontal (c1, (float) along1, c2, (float) along2);
            }
        };

        /** A title-bar button: its name says its kind; it draws one of two shapes. */
        class WindowButton : public juce::Button
        {
        public:
            // The shapes can be in any coordinates, because paintButton scales them to fit; only
            // their proportions count.
            WindowButton (const juce::String& name, juce::Path normal, juce::Path toggled)
                : juce::Button (name), normalShape (std::move (normal)), toggledShape (std::move (toggled))
            {
            }

            void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
            {
                const auto a = isEnabled() ? 1.0f : 0.4f;
                const auto width = getWidth(), height = getHeight();
                // Inner size without the one-pixel frame, held at zero for buttons too small to
                // have an inside.
                const auto wi = width < 3 ? 0 : width - 2;
                const auto hi = height < 3 ? 0 : height - 2;
                const juce::Rectangle<int> inner (1, 1, wi, hi);

                auto top = SnowWhiteTheme::background.darker (0.02f).withAlpha (a);
                auto bottom = SnowWhiteTheme::shade.darker (0.06f).withAlpha (a);

                // Reversing the gradient shows the pressed state, as in drawBevelledPanel; here
                // the corners are square.
                if (shouldDrawButtonAsDown)
                    std::swap (top, bottom);

                // The gradient needs two different y positions, so an inside with no height is
                // skipped.
                if (hi > 0)
                {
                    g.setGradientFill (juce::ColourGradient::vertical (top, (float) inner.getY(), bottom, (float) inner.getBottom()));
                    g.fillRect (inner);
                }

                g.setColour (black (0.1f * a));
                // The dark frame runs along the button's outer edge; the faint white one below
                // lies two pixels in, on top of the gradient.
                g.drawRect (0, 0, wi + 2, juce::jmax (height, 2), 1);
                g.setColour (white (0.2f * a));
                g.drawRect (2, 2, wi < 3 ? 0 : wi - 2, height < 5 ? 0 : height - 4, 1);

                if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
                {
                    g.setColour (white (a));
                    g.fillRect (inner);
                }

                // The toggle state selects the symbol. JUCE's document window sets it on the
                // maximise button while the window is full screen, which brings up the second
                // shape.
                const auto& shape = getToggleState() ? toggledShape : normalShape;
                // Leaves six pixels on each side and keeps the proportions, so a 30 by 30 button
                // fits its symbol into an 18 by 18 square in the middle.
                const auto fit = shape.getTransformToScaleToFit (6.0f, 6.0f, (float) (width - 12), (float) (height - 12),
                                                                 true, juce::Justification::centred);
                g.setColour (juce::Colours::white);
                // The white copy lies 1.5 pixels lower and goes first, which makes the dark symbol
                // look engraved.
                g.fillPath (shape, fit.translated (0.0f, 1.5f));
                g.setColour (SnowWhiteTheme::ink.withAlpha (a));
                g.fillPath (shape, fit);
            }

        private:
            juce::Path normalShape, toggledShape;
        };
    }

    //==============================================================================
    int SnowWhiteTheme::getMinimumScrollbarThumbSize (juce::ScrollBar&)   { return 22; }
    int SnowWhiteTheme::getDefaultScrollbarWidth()                        { return 22; }

    int SnowWhiteTheme::getScrollbarButtonSize (juce::ScrollBar& bar)
    {
        // One less than the bar's thickness: a bar 22 wide gets buttons 21 long.
        return (bar.isVertical() ? bar.getWidth() : bar.getHeight()) - 1;
    }

    void SnowWhiteTheme::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStart, int thumbSize, bool, bool)
    {
        const auto a = bar.isEnabled() ? 1.0f : 0.4f;
        const BarAxes axes { isScrollbarVertical };

        // In bar terms: across = x on a vertical bar, along = y.
        const auto across = isScrollbarVertical ? x : y;
        // From here on, positions are given as across and along, and BarAxes turns them back into
        // x and y. Using x or y directly below would break one of the two orientations.
        const auto along = isScrollbarVertical ? y : x;
        const auto acrossSize = isScrollbarVertical ? width : height;
        const auto alongSize = isScrollbarVertical ? height : width;

        g.setColour (shade.withAlpha (0.3f * a));
        g.fillRect (x, y, width, height);
        g.setColour (shade.withAlpha (a));
        // A one-pixel line along the left edge of a vertical bar, or the top edge of a horizontal
        // one, separates the track from the content. drawScrollbarButton continues it past the
        // buttons.
        g.fillRect (axes.rect (across, along, 1, alongSize));

        // Without a thumb only the track is painted.
        if (thumbSize <= 0)
            return;

        // The thumb, in bar terms.
        const auto ta = across + 2, tl = thumbStart, taw = acrossSize - 3, tlh = thumbSize;

        g.setColour (black (0.1f * a));
        g.drawRect (axes.rect (ta, tl, taw, tlh), 1);

        // The body lies inside the one-pixel outline; the clamps stop a very small thumb from
        // getting a negative size.
        const auto body = axes.rect (ta + 1, tl + 1, juce::jmax (taw, 2) - 2, juce::jmax (tlh, 2) - 2);
        g.setColour (shade.withAlpha (a));
        g.fillRect (body);
        // A second, translucent white pass over the same body lightens the shade colour a little.
        g.setColour (white (0.2f * a));
        g.fillRect (body);

        // The shading at each end is as long as the thumb's shorter side, so it doesn't stretch
        // with a long thumb. For a thumb 19 thick and 60 long, the first gradient fades out over 0
        // to 19 and the second fades in over 41 to 60, leaving the middle plain.
        const auto m = juce::jmin (taw, tlh);

        if (m > 0)
        {
            g.setGradientFill (axes.gradient (background.withAlpha (a), tl, shade.withAlpha (0.0f), tl + m));
            g.fillRect (axes.rect (ta + 1, tl + 1, m - 2, m - 2));
            g.setGradientFill (axes.gradient (shade.withAlpha (0.0f), tl + tlh - m, background.withAlpha (a), tl + tlh));
            g.fillRect (axes.rect (ta + 1, tl + tlh - m, m - 2, m - 1));
        }

        // Three engraved grooves at each end.
        const auto gripLength = juce::jmax (taw, 10) - 10;

        // Each groove is a white line followed by a grey one. At the far end the positions are
        // counted back from the thumb's length: for offset 6 and length 60 the pairs lie at 6 and
        // 7, and at 52 and 53.
        for (const auto offset : { 6, 9, 12 })
        {
            g.setColour (white (a));
            g.fillRect (axes.rect (ta + 5, tl + offset, gripLength, 1));
            g.fillRect (axes.rect (ta + 5, tl + tlh - offset - 2, gripLength, 1));
            g.setColour (gripGrey.withAlpha (a));
            g.fillRect (axes.rect (ta + 5, tl + offset + 1, gripLength, 1));
            g.fillRect (axes.rect (ta + 5, tl + tlh - offset - 1, gripLength, 1));
        }
    }

    void SnowWhiteTheme::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& bar, int width, int height, int direction,
                                              bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown)
    {
        const auto a = bar.isEnabled() ? 1.0f : 0.4f;

        g.setColour (shade.withAlpha (a));
        // Carries on the track's edge line, so it runs unbroken from the bar through its buttons.
        g.fillRect (0, 0, isScrollbarVertical ? 1 : width, isScrollbarVertical ? height : 1);

        // With the outline one pixel outside it, the face lines up with the thumb. On a vertical
        // bar 22 wide, the outline starts at 2 and is 19 wide, just like the thumb's.
        const auto r = isScrollbarVertical ? juce::Rectangle<int> (3, 2, width - 5, height - 4)
                                           : juce::Rectangle<int> (2, 3, width - 4, height - 5);

        auto top = background.darker (0.02f).withAlpha (a);
        auto bottom = shade.darker (0.06f).withAlpha (a);

        // The up button is light at the top and the others are dark at the top; pressing reverses
        // either one. The comparison acts as an exclusive or: a pressed down button is therefore
        // light at the top again.
        if ((direction != 0) != isButtonDown)
            std::swap (top, bottom);

        if (r.getHeight() > 0)
        {
            g.setGradientFill (juce::ColourGradient::vertical (top, (float) r.getY(), bottom, (float) r.getBottom()));
            g.fillRect (r);
        }

        g.setColour (black (0.1f * a));
        g.drawRect (r.expanded (1), 1);
        g.setColour (white (0.2f * a));
        g.drawRect (r, 1);

        if (isMouseOverButton && ! isButtonDown)
        {
            g.setColour (white (a));
            g.fillRect (r);
        }

        juce::Path arrow;
        // The triangle points up, since y grows downwards. Each direction step turns it clockwise
        // by 90 degrees, so 2 points down. It is turned before being fitted, because the fit
        // depends on the turned shape's width and height.
        arrow.addTriangle (-1.0f, 0.5f, 0.0f, -0.5f, 1.0f, 0.5f);
        arrow.applyTransform (juce::AffineTransform::rotation ((float) direction * juce::MathConstants<float>::halfPi));

        const auto fit = arrow.getTransformToScaleToFit (6.0f, 6.0f, (float) (width - 12), (float) (height - 12),
                                                         true, juce::Justification::centred);
        g.setColour (juce::Colours::white);
        g.fillPath (arrow, fit.translated (0.0f, 1.5f));
        g.setColour (ink.withAlpha (a));
        g.fillPath (arrow, fit);
    }

    //==============================================================================
    void SnowWhiteTheme::fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&)
    {
        // Fills the whole window, including the area under the border.
        g.setColour (background);
        g.fillRect (0, 0, w, h);
    }

    // Empty on purpose: it replaces the border that the base class would draw.
    void SnowWhiteTheme::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&)
    {
    }

    void SnowWhiteTheme::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int, int, const juce::Image*, bool)
    {
        // The bar needs at least one row for the gradient plus the bottom line, so smaller sizes
        // draw nothing.
        if (w <= 0 || h < 2)
            return;

        // The gradient stops one row early, because the last row, h - 1, belongs to the dark line
        // that separates the bar from the window's content.
        g.setGradientFill (juce::ColourGradient::vertical (background.darker (0.02f), 0.0f, shade.darker (0.06f), (float) (h - 1)));
        g.fillRect (0, 0, w, h - 1);
        g.setColour (white (0.5f));
        g.drawRect (1, 1, juce::jmax (w, 2) - 2, juce::jmax (h, 3) - 3, 1);
        g.setColour (black (0.1f));
        g.drawHorizontalLine (h - 1, 1.0f, (float) (w - 1));

        // Centred over the whole bar, whatever side the buttons are on.
        g.setFont (titleFont);
        // Engraved like the button text: the white copy one pixel lower first, then the dark name
        // over it.
        g.setColour (white (0.75f));
        g.drawText (window.getName(), 0, 1, w, h - 1, juce::Justification::centred, false);
        g.setColour (ink);
        g.drawText (window.getName(), 0, 0, w, h - 1, juce::Justification::centred, false);
    }

    juce::Button* SnowWhiteTheme::createDocumentWindowButton (int buttonType)
    {
        juce::Path normal, toggled;

        switch (buttonType)
        {
            case juce::DocumentWindow::minimiseButton:
                // A single bar, a quarter as thick as it is long. The same path is passed for both
                // states, so toggling doesn't change this button.
                normal.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);
                return new WindowButton ("minimise", normal, normal);

            case juce::DocumentWindow::maximiseButton:
            {
                // The normal state is a plus sign made of two crossing bars.
                normal.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, 0.25f);
                normal.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);

                // The toggled state is two overlapping squares. The rear one is left open where
                // the front one covers it, so its outline ends at 45, exactly on the front
                // square's edges.
                juce::Path squares;
                squares.startNewSubPath (45.0f, 100.0f);
                squares.lineTo (0.0f, 100.0f);
                squares.lineTo (0.0f, 0.0f);
                squares.lineTo (100.0f, 0.0f);
                squares.lineTo (100.0f, 45.0f);
                squares.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
                // WindowButton fills its paths, so the outline has to be turned into a filled
                // shape here. The coordinates go up to 100 instead of 1, hence the thickness of
                // 30.
                juce::PathStrokeType (30.0f).createStrokedPath (toggled, squares);
                return new WindowButton ("maximise", normal, toggled);
            }

            case juce::DocumentWindow::closeButton:
                normal.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.25f);
                normal.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.25f);
                return new WindowButton ("close", normal, normal);

            default:
                return nullptr;
        }
    }

    void SnowWhiteTheme::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                                        juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                                        bool positionTitleBarButtonsOnLeft)
    {
        // Square buttons with three pixels above and below: a bar 30 high gives a side of 24. On
        // the right, the first button starts 27 pixels before the bar's end and so also stops 3
        // short of it.
        const auto side = titleBarH - 6;
        const auto y = titleBarY + 3;
        auto x = positionTitleBarButtonsOnLeft ? titleBarX + 3 : titleBarX + titleBarW - titleBarH + 3;
        const auto step = positionTitleBarButtonsOnLeft ? side : -side;

        // Placement starts at the outer edge, so close is always outermost. On the right the other
        // two are exchanged, because x then moves left; read from left to right this gives
        // minimise, maximise, close.
        juce::Button* order[3] = { closeButton, minimiseButton, maximiseButton };

        if (! positionTitleBarButtonsOnLeft)
            order[1] = maximiseButton, order[2] = minimiseButton;

        for (auto* button : order)
        {
            if (button == nullptr)
                continue;   // absent buttons leave no gap

            button->setBounds (x, y, side, side);
            // Moves on only after a button was placed, by exactly its side, so neighbours touch.
            x += step;
        }
    }

    //==============================================================================
    void SnowWhiteTheme::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path, juce::Image& cachedImage)
    {
        // The shadow is rendered once into the image JUCE keeps for the box.
        if (cachedImage.isNull())
        {
            // The size is at least 1 by 1 so that the image is valid, and true clears it to
            // transparent. Writing to the reference parameter keeps the result for later calls,
            // which then skip the blur.
            cachedImage = juce::Image (juce::Image::ARGB, juce::jmax (1, box.getWidth()), juce::jmax (1, box.getHeight()), true);
            juce::Graphics shadowGraphics (cachedImage);
            juce::DropShadow (black (0.7f), 8, { 0, 2 }).drawForPath (shadowGraphics, path);
        }

        // The shadow goes first, since the body painted over it must hide the part that lies
        // inside the path.
        g.drawImageAt (cachedImage, 0, 0);
        g.setColour (background);
        g.fillPath (path);
        g.setColour (black (0.1f));
        // The stroke is centred on the path, so one of its two pixels lies outside the body, over
        // the shadow.
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
}
