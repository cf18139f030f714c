/*
 * Paints the static front panel in one pass, and the parts that move or light up as separate
 * pictures: knob frames, switch levers, lamps and tape pieces. drawBackground works in panel
 * coordinates and takes positions from the shared knob, switch and section tables, while the other
 * public functions draw around the centre or origin of their own small picture. Everything is
 * layered back to front, so the order of the calls decides what covers what. Shading is fixed to
 * the picture with light from the top left, even on parts that rotate. Random textures use
 * constant seeds, so repeated drawing gives the same grain.
 */
#include "BoxArt.h"

#include <cmath>

namespace zor::boxart
{
    namespace
    {
        using juce::Colour;
        using juce::ColourGradient;
        using juce::Path;
        using juce::Point;

        constexpr float pi = juce::MathConstants<float>::pi;

        const Colour cream (0xffe9ddbf);
        const Colour creamDim (0xffc9bc98);
        const Colour panelTop (0xff3b332c);
        const Colour panelBottom (0xff29231e);
        const Colour bakelite (0xff15120f);

        // Angles are in radians, clockwise from straight up, as JUCE counts them: 0 is above the
        // centre and pi / 2 to its right. The angles of knobs, screws and flutes all follow this.
        Point<float> polar (Point<float> centre, float radius, float angle)
        {
            return centre.getPointOnCircumference (radius, angle);
        }

        juce::Font fontOf (const juce::Typeface::Ptr& typeface, float height)
        {
            return juce::Font (typeface).withHeight (height);
        }

        void fillCircle (juce::Graphics& g, Point<float> centre, float radius)
        {
            g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
        }

        /** A soft round shadow below a round object. */
        void softShadow (juce::Graphics& g, Point<float> centre, float radius, Point<float> offset, float strength)
        {
            // The gradient ends at 1.35 times the radius, where the shadow is fully transparent,
            // so the circle filled below has no visible edge.
            const auto c = centre + offset;
            ColourGradient shade (juce::Colours::black.withAlpha (strength), c.x, c.y,
                                  juce::Colours::transparentBlack, c.x + radius * 1.35f, c.y, true);
            // The radius cancels out, leaving a stop at 0.85 / 1.35, about 0.63. For a radius of 6
            // the shadow reaches 8.1 and still has 80 percent of its strength at 5.1, just inside
            // the object's edge; the visible fade happens beyond that.
            shade.addColour (radius / (radius * 1.35f) * 0.85, juce::Colours::black.withAlpha (strength * 0.8f));
            g.setGradientFill (shade);
            fillCircle (g, c, radius * 1.35f);
        }

        /** A shadow of any shape: the path filled several times, grown and faded. */
        void pathShadow (juce::Graphics& g, const Path& shape, Point<float> offset, float strength)
        {
            // A corner radius of zero leaves the outline as it is. The offset is applied as a
            // transform while painting, so the caller's shape keeps its place.
            const auto moved = shape.createPathWithRoundedCorners (0.0f);
            const auto shifted = juce::AffineTransform::translation (offset.x, offset.y);

            // The strokes are 7.0 down to 1.4 wide and reach 3.5 down to 0.7 beyond the outline.
            // Close to the shape all five overlap and add up, further out only the widest is left,
            // and that makes the soft edge. With a strength of 0.45 each stroke has an alpha of
            // 0.09, and five together come to about 0.38.
            for (int i = 5; i >= 1; --i)
            {
                g.setColour (juce::Colours::black.withAlpha (strength / 5.0f));
                g.strokePath (moved, juce::PathStrokeType ((float) i * 1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), shifted);
            }

            g.setColour (juce::Colours::black.withAlpha (strength));
            g.fillPath (moved, shifted);
        }

        /** A metal disc lit from the top left. */
        void metalDisc (juce::Graphics& g, Point<float> centre, float radius, Colour light, Colour dark)
        {
            // The gradient runs from the top left to the bottom right corner of the disc's
            // bounding square. Callers pass the darker colour first to make a disc look sunk in
            // instead of raised.
            ColourGradient metal (light, centre.x - radius, centre.y - radius, dark, centre.x + radius, centre.y + radius, false);
            metal.addColour (0.45, light.interpolatedWith (dark, 0.35f));
            g.setGradientFill (metal);
            fillCircle (g, centre, radius);
        }

        // Centres the text on the point, across and down. It leaves its own font and colour set in
        // the graphics context, so callers set their colour again before drawing anything else.
        void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, Point<float> centre, Colour colour)
        {
            g.setFont (font);
            // The 4 extra units keep rounding in the measured width from squeezing the letters.
            const float w = (float) font.getStringWidthFloat (text) + 4.0f;
            const float h = font.getHeight();
            const juce::Rectangle<float> area (centre.x - w * 0.5f, centre.y - h * 0.5f, w, h);

            // Engraved: a dark line above and a faint light one below the cream letters.
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.drawText (text, area.translated (0.0f, -0.6f), juce::Justification::centred, false);
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.drawText (text, area.translated (0.0f, 0.7f), juce::Justification::centred, false);
            g.setColour (colour);
            g.drawText (text, area, juce::Justification::centred, false);
        }

        void drawScrew (juce::Graphics& g, Point<float> centre, float slotAngle)
        {
            softShadow (g, centre, 6.0f, { 0.8f, 1.5f }, 0.5f);
            metalDisc (g, centre, 6.0f, Colour (0xffb9b0a3), Colour (0xff423b35));
            // Light and dark change places compared with the disc below, so the middle looks
            // hollowed inside a raised rim.
            metalDisc (g, centre, 4.8f, Colour (0xff8c8378), Colour (0xffc8c0b4));
            g.setColour (Colour (0xff1e1a17));
            // The two ends lie half a turn apart on the same circle, so the slot runs through the
            // centre at any angle.
            const auto a = polar (centre, 4.3f, slotAngle), b = polar (centre, 4.3f, slotAngle + pi);
            g.drawLine ({ a, b }, 1.3f);
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.drawLine ({ a.translated (0.4f, 0.6f), b.translated (0.4f, 0.6f) }, 0.5f);
        }

        void drawSection (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, const Lettering& letters)
        {
            // A recessed field with a cream border, broken where the title sits.
            g.setColour (juce::Colours::black.withAlpha (0.10f));
            g.fillRoundedRectangle (area, 7.0f);

            const auto font = fontOf (letters.title, 10.5f).withExtraKerningFactor (0.18f);
            // The 14 extra units leave a gap of 7 on each side of the title. The clip below and
            // the title's centre both use this width, so the break in the border stays around the
            // words.
            const float titleWidth = font.getStringWidthFloat (title) + 14.0f;
            const float titleX = area.getX() + 26.0f;

            Path border;
            border.addRoundedRectangle (area, 7.0f);
            // The clip must end before the title is drawn, because the title sits in the very area
            // that is cut out. The saved state limits it to the two border strokes.
            g.saveState();
            g.excludeClipRegion (juce::Rectangle<float> (titleX, area.getY() - 6.0f, titleWidth, 12.0f).toNearestInt());
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.strokePath (border, juce::PathStrokeType (1.2f), juce::AffineTransform::translation (0.0f, -0.7f));
            g.setColour (creamDim.withAlpha (0.75f));
            g.strokePath (border, juce::PathStrokeType (1.1f));
            g.restoreState();

            // The centre's height is the top edge of the area, so the border runs at mid-height of
            // the letters.
            drawText (g, title, font, { titleX + titleWidth * 0.5f, area.getY() }, cream);
        }

        void drawKnobScale (juce::Graphics& g, const KnobSpec& knob, const Lettering& letters)
        {
            // getCentre() is relative to the knob's own picture, which is how drawKnob uses it.
            // Adding the position of the bounds gives the place on the panel.
            const auto centre = knob.getCentre() + knob.bounds.getPosition().toFloat();
            // Round knobs have a skirt that reaches 4 units beyond their radius, see
            // drawRoundKnob, so their scale starts further out. For a large knob the ticks then
            // run from r + 4 to r + 8 and the labels are centred at r + 18.5; for a small one it
            // is r + 2.5, r + 5.5 and r + 13.5.
            const float r = knob.getKnobRadius() + (knob.style == KnobStyle::round ? 4.0f : 0.0f);
            const float tickInner = r + (knob.small ? 2.5f : 4.0f);
            const float tickOuter = tickInner + (knob.small ? 3.0f : 4.0f);
            const float labelRadius = tickOuter + (knob.small ? 8.0f : 10.5f);
            const auto legendFont = fontOf (letters.legend, knob.small ? 7.6f : 9.2f);

            auto tick = [&] (float angle, float extra, float width)
            {
                g.setColour (cream.withAlpha (0.9f));
                g.drawLine ({ polar (centre, tickInner, angle), polar (centre, tickOuter + extra, angle) }, width);
            };

            if (knob.isStepped())
            {
                for (size_t i = 0; i < knob.steps.size(); ++i)
                {
                    // drawKnob asks getAngle for its frame in the same way, so the label of step i
                    // stands where the pointer is in frame i.
                    const float angle = knob.getAngle ((int) i);
                    tick (angle, 1.0f, 1.3f);
                    fillCircle (g, polar (centre, tickOuter + 1.0f, angle), 0.9f);
                    // Longer labels are pushed out a little, since their width would otherwise
                    // bring them too near the ticks.
                    drawText (g, knob.steps[i], legendFont, polar (centre, labelRadius + (knob.steps[i].length() > 3 ? 2.0f : 0.0f), angle), cream);
                }
            }
            else
            {
                // The first tick is at position 0 and the last at 1, so 11 ticks are 0.1 apart. A
                // count of 1 would divide zero by zero: use none or at least two.
                for (int i = 0; i < knob.ticks; ++i)
                    tick (knob.getAngleAt ((float) i / (float) (knob.ticks - 1)), 0.0f, 0.8f);

                for (size_t i = 0; i < knob.marks.size(); ++i)
                {
                    // Without explicit positions the marks are spread evenly, so five marks stand
                    // at 0, 0.25, 0.5, 0.75 and 1. If markAt is filled it needs an entry for each
                    // mark, as it is read with the same index.
                    const float position = knob.markAt.empty() ? (float) i / (float) (knob.marks.size() - 1) : knob.markAt[i];
                    const float angle = knob.getAngleAt (position);
                    tick (angle, 2.0f, 1.3f);
                    drawText (g, knob.marks[i], legendFont, polar (centre, labelRadius + (knob.marks[i].length() > 2 ? 2.5f : 0.0f), angle), cream);
                }
            }

            // The distance depends on the size class and not on the radius, so titles of knobs of
            // one class line up when their centres do.
            const float titleY = centre.y + (knob.small ? 37.0f : 51.0f);
            drawText (g, knob.title, fontOf (letters.title, knob.small ? 7.5f : 9.0f).withExtraKerningFactor (0.12f),
                      { centre.x, titleY }, cream);
        }

        void drawGraphBezel (juce::Graphics& g)
        {
            // The layers shrink from the outside in: a shadow, a metal frame 6 units larger than
            // the screen, a dark gap of 1.5 units and the glass. Each one covers the middle of the
            // one before.
            const auto screen = graphArea.toFloat();
            const auto outer = screen.expanded (6.0f);
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.fillRoundedRectangle (outer.translated (1.0f, 2.0f), 7.0f);

            ColourGradient metal (Colour (0xff6f665c), outer.getX(), outer.getY(), Colour (0xff1d1916), outer.getX(), outer.getBottom(), false);
            g.setGradientFill (metal);
            g.fillRoundedRectangle (outer, 7.0f);

            g.setColour (Colour (0xff0a0908));
            g.fillRoundedRectangle (screen.expanded (1.5f), 4.0f);

            ColourGradient glass (Colour (0xff1b1a17), screen.getX(), screen.getY(), Colour (0xff0c0b0a), screen.getX(), screen.getBottom(), false);
            g.setGradientFill (glass);
            g.fillRoundedRectangle (screen, 3.0f);

            // A faint grid so the screen reads as an instrument even before the graph draws.
            g.setColour (Colour (0xff2a2822));
            // Counting from 1 and stopping before 8 keeps lines off the screen's edges: seven
            // lines make eight columns, and the three below make four rows.
            for (int i = 1; i < 8; ++i)
                g.drawVerticalLine (graphArea.getX() + i * graphArea.getWidth() / 8, screen.getY() + 2.0f, screen.getBottom() - 2.0f);
            for (int i = 1; i < 4; ++i)
                g.drawHorizontalLine (graphArea.getY() + i * graphArea.getHeight() / 4, screen.getX() + 2.0f, screen.getRight() - 2.0f);
        }

        void drawNamePlate (juce::Graphics& g, const Lettering& letters)
        {
            const juce::Rectangle<float> plate (26.0f, 30.0f, 150.0f, 122.0f);
            g.setColour (juce::Colours::black.withAlpha (0.4f));
            g.fillRoundedRectangle (plate.translated (1.0f, 2.0f), 5.0f);
            ColourGradient brass (Colour (0xffcdbb8c), plate.getX(), plate.getY(), Colour (0xff8a7650), plate.getRight(), plate.getBottom(), false);
            brass.addColour (0.5, Colour (0xffb8a476));
            g.setGradientFill (brass);
            g.fillRoundedRectangle (plate, 5.0f);

            // The constant seed gives the same grain in each run. Every streak takes two numbers,
            // first its height and then its brightness, so another call in between would change
            // all that follow.
            juce::Random grain (7);
            for (int i = 0; i < 160; ++i)
            {
                // Stays 2 units clear of the top and bottom, so with this plate the streaks fall
                // between 32 and 150.
                const float y = plate.getY() + 2.0f + grain.nextFloat() * (plate.getHeight() - 4.0f);
                g.setColour (juce::Colours::white.withAlpha (0.05f + 0.06f * grain.nextFloat()));
                g.drawHorizontalLine ((int) y, plate.getX() + 3.0f, plate.getRight() - 3.0f);
            }

            g.setColour (Colour (0xff5a4a2e));
            g.drawRoundedRectangle (plate.reduced (4.0f), 3.0f, 1.0f);

            const Colour ink (0xff2a2115);
            // The light copy goes first and 0.8 lower, so that only its lower edge shows under the
            // ink and the letters look pressed into the metal. y is the top of the text box in
            // panel coordinates. The largest line starts at 30 + 28 = 58 and its box is 32 high,
            // ending at 90, where the next line's box begins.
            auto text = [&] (const juce::String& s, float height, float y, float kerning)
            {
                g.setFont (fontOf (letters.title, height).withExtraKerningFactor (kerning));
                g.setColour (juce::Colours::white.withAlpha (0.35f));
                g.drawText (s, juce::Rectangle<float> (plate.getX(), y + 0.8f, plate.getWidth(), height + 2.0f), juce::Justification::centred, false);
                g.setColour (ink);
                g.drawText (s, juce::Rectangle<float> (plate.getX(), y, plate.getWidth(), height + 2.0f), juce::Justification::centred, false);
            };

            text ("QUENVALE", 9.0f, plate.getY() + 13.0f, 0.35f);
            text ("ZOR", 30.0f, plate.getY() + 28.0f, 0.2f);
            text ("TVX", 22.0f, plate.getY() + 60.0f, 0.45f);
            text ("TUBE PROGRAM EQUALISER", 6.6f, plate.getY() + 92.0f, 0.12f);

            for (auto corner : { plate.getTopLeft().translated (9.0f, 9.0f), plate.getTopRight().translated (-9.0f, 9.0f),
                                 plate.getBottomLeft().translated (9.0f, -9.0f), plate.getBottomRight().translated (-9.0f, -9.0f) })
            {
                metalDisc (g, corner, 2.6f, Colour (0xffe6dcc3), Colour (0xff6b5b3d));
            }
        }

        void drawPanel (juce::Graphics& g)
        {
            const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) panelWidth, (float) panelHeight);
            ColourGradient base (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, (float) panelHeight, false);
            g.setGradientFill (base);
            g.fillRect (area);

            // Brushed metal: fine horizontal streaks of random brightness.
            juce::Random grain (20260101);
            // Steps of half a unit put two streaks in each unit, for detail when the panel is
            // drawn enlarged. Each streak takes four random numbers in a fixed order: tone,
            // strength, start and length. Changing that order changes the whole texture.
            for (float y = 0.0f; y < (float) panelHeight; y += 0.5f)
            {
                const float bright = grain.nextFloat();
                g.setColour ((bright > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha (0.018f + 0.02f * grain.nextFloat()));
                // Starts lie between 100 units left and 100 units right of the edge, so the
                // streaks do not line up at the sides. One that starts at -80 with 40 units of
                // extra length ends 40 short of the right edge.
                const float x0 = grain.nextFloat() * 200.0f - 100.0f;
                g.fillRect (x0, y, (float) panelWidth + 200.0f * grain.nextFloat(), 0.5f);
            }

            // The radius is the distance from the centre to a corner, so the shade reaches its
            // full 0.35 just in the four corners and is nothing in the middle.
            ColourGradient vignette (juce::Colours::transparentBlack, area.getCentreX(), area.getCentreY(),
                                     juce::Colours::black.withAlpha (0.35f), 0.0f, 0.0f, true);
            g.setGradientFill (vignette);
            g.fillRect (area);

            // Edges: a bevel lit from above.
            g.setColour (juce::Colours::white.withAlpha (0.10f));
            g.fillRect (0.0f, 0.0f, (float) panelWidth, 1.0f);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillRect (0.0f, (float) panelHeight - 1.5f, (float) panelWidth, 1.5f);
        }

        // The outline points straight up with the turning axis at the origin, so a rotation about
        // the origin turns it the way the real knob turns. The nose peaks at y -32, halfway
        // between its end points at -30.5 and the control point at -33.5.
        Path chickenHeadShape()
        {
            Path p;
            const float backRadius = 13.0f, backY = 4.0f;
            // The arc goes clockwise from the lower right, about (12.2, 8.5), through the bottom
            // to the lower left. The curves after it run up the left flank, round the nose and
            // down the right flank.
            p.addCentredArc (0.0f, backY, backRadius, backRadius, 0.0f, pi * 0.5f + 0.35f, pi * 1.5f - 0.35f, true);
            p.quadraticTo (-8.0f, -13.0f, -1.8f, -30.5f);
            p.quadraticTo (0.0f, -33.5f, 1.8f, -30.5f);
            // Computes the arc's first point again so that the right flank ends exactly there. It
            // has to use the same radius, centre and angle as the arc, or the outline gets a step.
            const auto start = Point<float> (0.0f, backY).getPointOnCircumference (backRadius, pi * 0.5f + 0.35f);
            p.quadraticTo (8.0f, -13.0f, start.x, start.y);
            p.closeSubPath();
            return p;
        }

        void drawChickenHead (juce::Graphics& g, Point<float> centre, float angle)
        {
            // Rotation comes first, while the axis is still at the origin, and only then the move
            // to the centre. The other way round the knob would swing around the picture's corner.
            const auto place = juce::AffineTransform::rotation (angle).translated (centre);

            // Skirt: a dark metal disc under the pointer.
            softShadow (g, centre, 21.0f, { 1.5f, 3.0f }, 0.55f);
            metalDisc (g, centre, 21.0f, Colour (0xff4d453d), Colour (0xff100e0c));
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawEllipse (centre.x - 21.0f, centre.y - 21.0f, 42.0f, 42.0f, 0.8f);
            metalDisc (g, centre, 18.0f, Colour (0xff1c1916), Colour (0xff342d27));

            auto head = chickenHeadShape();
            head.applyTransform (place);
            pathShadow (g, head, { 2.0f, 3.5f }, 0.45f);

            // This square only places the ends of the gradients. It does not turn with the knob,
            // so the highlight stays at the top left in every frame.
            const auto bounds = juce::Rectangle<float> (centre.x - 33.0f, centre.y - 33.0f, 66.0f, 66.0f);
            ColourGradient body (Colour (0xff5b5047), bounds.getX() + 14.0f, bounds.getY() + 14.0f, Colour (0xff0d0b0a), bounds.getRight() - 12.0f, bounds.getBottom() - 12.0f, false);
            body.addColour (0.4, Colour (0xff2a2420));
            g.setGradientFill (body);
            g.fillPath (head);

            // A bevelled top: the same shape, smaller and a little lighter.
            auto top = chickenHeadShape();
            // The shrinking and the shift of 1 unit happen before the rotation, so the top keeps
            // its place relative to the nose at any angle. Its tip ends up at about y -24.
            top.applyTransform (juce::AffineTransform::scale (0.78f).translated (0.0f, 1.0f).followedBy (place));
            ColourGradient topShade (Colour (0xff3e3630), bounds.getX() + 18.0f, bounds.getY() + 18.0f, Colour (0xff151210), bounds.getRight() - 18.0f, bounds.getBottom() - 18.0f, false);
            g.setGradientFill (topShade);
            g.fillPath (top);

            g.setColour (juce::Colours::white.withAlpha (0.12f));
            // The offset applies to the outline after it has been turned, so the light edge lies
            // towards the top left whatever the angle. The dark outline drawn next covers part of
            // it.
            g.strokePath (head, juce::PathStrokeType (0.7f), juce::AffineTransform::translation (-0.3f, -0.4f));
            g.setColour (juce::Colours::black.withAlpha (0.7f));
            g.strokePath (head, juce::PathStrokeType (0.6f));

            // The cream pointer line inlaid along the nose.
            Path pointer;
            // The line begins outside the hub, whose radius is 6.5, and stops 5 units short of the
            // nose. With its rounded end it starts at about 6.9.
            pointer.startNewSubPath (0.0f, -8.0f);
            pointer.lineTo (0.0f, -27.0f);
            g.setColour (cream);
            g.strokePath (pointer, juce::PathStrokeType (2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), place);

            // Hub with its set screw.
            metalDisc (g, centre, 6.5f, Colour (0xff4a423b), Colour (0xff0f0d0b));
            metalDisc (g, centre, 4.5f, Colour (0xff1a1715), Colour (0xff3c342e));
        }

        void drawRoundKnob (juce::Graphics& g, Point<float> centre, float radius, float angle)
        {
            // The knob is built from nested discs. For a radius of 25 the skirt reaches 29, the
            // body 21 and the cap 15.5, and the notch and flutes are placed in the rings left
            // between them.
            const float skirt = radius + 4.0f;
            const float body = radius * 0.84f;
            const float cap = radius * 0.62f;

            softShadow (g, centre, skirt, { 1.5f, 3.5f }, 0.6f);

            // Flared skirt with its pointer notch.
            metalDisc (g, centre, skirt, Colour (0xff3e3731), Colour (0xff0c0a09));
            g.setColour (juce::Colours::black.withAlpha (0.7f));
            g.drawEllipse (centre.x - skirt, centre.y - skirt, skirt * 2.0f, skirt * 2.0f, 0.8f);
            g.setColour (cream);
            g.drawLine ({ polar (centre, body + 0.5f, angle), polar (centre, skirt - 0.8f, angle) }, radius > 20.0f ? 2.2f : 1.6f);

            // Body with flutes that turn with the knob, lit from the top left.
            softShadow (g, centre, body, { 0.8f, 1.6f }, 0.5f);
            metalDisc (g, centre, body, Colour (0xff5a4f45), bakelite);

            // Sets the flutes 15 degrees apart on large knobs and 22.5 on small ones, so they do
            // not crowd together on the shorter rim.
            const int flutes = radius > 20.0f ? 24 : 16;
            for (int k = 0; k < flutes; ++k)
            {
                // Starting from the knob's angle makes the flutes travel with the pointer, while
                // the discs keep their fixed shading.
                const float a = angle + (float) k * 2.0f * pi / (float) flutes;
                // Gives 1 at an angle of -pi / 4, the top left, and 0 at the opposite side. The
                // light edge of a flute thus changes between an alpha of 0.15 and 0.05 as it moves
                // round.
                const float lit = 0.5f + 0.5f * std::cos (a + pi * 0.25f);
                g.setColour (juce::Colours::black.withAlpha (0.45f));
                g.drawLine ({ polar (centre, cap + 1.0f, a), polar (centre, body - 0.3f, a) }, radius > 20.0f ? 1.6f : 1.2f);
                g.setColour (juce::Colours::white.withAlpha (0.05f + 0.10f * lit));
                // Lies 0.06 radians clockwise of the dark line, so each groove shows a lit edge
                // beside its shadow.
                g.drawLine ({ polar (centre, cap + 1.0f, a + 0.06f), polar (centre, body - 0.6f, a + 0.06f) }, 0.6f);
            }

            // Slightly dished cap.
            ColourGradient dish (Colour (0xff100e0c), centre.x - cap, centre.y - cap, Colour (0xff3f3730), centre.x + cap, centre.y + cap, false);
            g.setGradientFill (dish);
            fillCircle (g, centre, cap);
            // A round glow with its centre up and to the left of the cap's middle. It fades to
            // nothing one cap radius away, so the lower right stays dark.
            ColourGradient sheen (juce::Colours::white.withAlpha (0.10f), centre.x - cap * 0.4f, centre.y - cap * 0.5f,
                                  juce::Colours::transparentWhite, centre.x - cap * 0.4f + cap, centre.y - cap * 0.5f, true);
            g.setGradientFill (sheen);
            fillCircle (g, centre, cap);

            g.setColour (cream);
            // Uses the same angle as the notch in the skirt, so the two lines read as one pointer
            // interrupted by the body.
            g.drawLine ({ polar (centre, cap * 0.25f, angle), polar (centre, cap * 0.92f, angle) }, radius > 20.0f ? 2.4f : 1.8f);

            g.setColour (juce::Colours::white.withAlpha (0.14f));
            g.drawEllipse (centre.x - body + 0.6f, centre.y - body + 0.4f, body * 2.0f - 1.2f, body * 2.0f - 1.2f, 0.6f);
        }

        void drawNut (juce::Graphics& g, Point<float> centre, float radius)
        {
            Path hex;
            // The first corner is 30 degrees from the top, which puts corners at the left and
            // right and flat sides above and below, across the lever's travel.
            hex.addPolygon (centre, 6, radius, pi / 6.0f);
            pathShadow (g, hex, { 1.0f, 2.0f }, 0.5f);
            ColourGradient metal (Colour (0xffd8d2c8), centre.x - radius, centre.y - radius, Colour (0xff5a534c), centre.x + radius, centre.y + radius, false);
            metal.addColour (0.5, Colour (0xff9a938a));
            g.setGradientFill (metal);
            g.fillPath (hex);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.strokePath (hex, juce::PathStrokeType (0.6f));
        }

        void drawLever (juce::Graphics& g, Point<float> base, float length, bool up, float brightness)
        {
            // The y axis points down, so a lever that is up needs a negative direction.
            const float dir = up ? -1.0f : 1.0f;
            const auto tip = base.translated (0.0f, dir * length);

            Path shaft;
            // The shaft widens from 5.2 units at the base to 6.8 at the tip, as if the lever
            // leaned towards the viewer.
            shaft.startNewSubPath (base.x - 2.6f, base.y);
            shaft.lineTo (tip.x - 3.4f, tip.y);
            shaft.lineTo (tip.x + 3.4f, tip.y);
            shaft.lineTo (base.x + 2.6f, base.y);
            shaft.closeSubPath();

            // Shaft and ball are joined in one path just for the shadow, so a single call casts it
            // for both. They are painted separately below, each with its own gradient.
            Path whole (shaft);
            whole.addEllipse (tip.x - 4.6f, tip.y - 4.6f, 9.2f, 9.2f);
            pathShadow (g, whole, { 2.5f, 3.0f }, 0.45f);

            auto chrome = [&] (float x0, float x1)
            {
                // Both ends have the same y, so the colour changes only across the shaft and forms
                // bright and dark bands along its length.
                ColourGradient c (Colour (0xff6d665f).withMultipliedBrightness (brightness), x0, 0.0f,
                                  Colour (0xff3a3530).withMultipliedBrightness (brightness), x1, 0.0f, false);
                c.addColour (0.3, Colour (0xfff4efe6).withMultipliedBrightness (brightness));
                c.addColour (0.55, Colour (0xffa29b92).withMultipliedBrightness (brightness));
                return c;
            };

            g.setGradientFill (chrome (tip.x - 3.4f, tip.x + 3.4f));
            g.fillPath (shaft);

            // The gradient is round and its centre lies 2 units up and left of the ball's middle,
            // which puts the highlight off centre and makes the disc look like a sphere.
            ColourGradient ball (Colour (0xfffaf6ee).withMultipliedBrightness (brightness), tip.x - 2.0f, tip.y - 2.0f,
                                 Colour (0xff4d4741).withMultipliedBrightness (brightness), tip.x + 4.6f, tip.y + 4.6f, true);
            g.setGradientFill (ball);
            fillCircle (g, tip, 4.6f);
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.drawEllipse (tip.x - 4.6f, tip.y - 4.6f, 9.2f, 9.2f, 0.5f);
        }

        void drawLampBezel (juce::Graphics& g, Point<float> centre)
        {
            softShadow (g, centre, 11.0f, { 1.0f, 2.0f }, 0.55f);
            metalDisc (g, centre, 11.0f, Colour (0xffe1dbd0), Colour (0xff4c463f));
            // Short notches every 18 degrees, from 9.3 to 10.8, keep to the ring between the inner
            // disc of 8.6 and the outer edge of 11.
            for (int k = 0; k < 20; ++k)
            {
                const float a = (float) k * 2.0f * pi / 20.0f;
                g.setColour (juce::Colours::black.withAlpha (0.25f));
                g.drawLine ({ polar (centre, 9.3f, a), polar (centre, 10.8f, a) }, 0.7f);
            }
            // The swapped gradient makes a sunken seat. The lens has a radius of 7.2, so a ring of
            // 1.4 units of this disc stays visible around it.
            metalDisc (g, centre, 8.6f, Colour (0xff3c3732), Colour (0xffd7d0c5));
        }

        void drawLens (juce::Graphics& g, Point<float> centre, Colour core, Colour rim, float glow)
        {
            // With a glow of 0 no halo is drawn. Otherwise it is painted before the lens and so
            // falls over a bezel that is already there, as light from the lamp would.
            if (glow > 0.0f)
            {
                ColourGradient halo (core.withAlpha (0.55f * glow), centre.x, centre.y, core.withAlpha (0.0f), centre.x + 27.0f, centre.y, true);
                g.setGradientFill (halo);
                fillCircle (g, centre, 27.0f);
            }

            // The gradient reaches the rim colour about 12.3 units from its off-centre start,
            // while the lens ends at most 9.3 away. At the lower right edge the colour is
            // therefore only about three quarters of the way to rim.
            ColourGradient lens (core, centre.x - 1.5f, centre.y - 1.5f, rim, centre.x + 7.2f, centre.y + 7.2f, true);
            g.setGradientFill (lens);
            fillCircle (g, centre, 7.2f);

            // Facets of a jewel lens.
            for (int k = 0; k < 8; ++k)
            {
                const float a = (float) k * pi / 4.0f;
                g.setColour (juce::Colours::black.withAlpha (0.12f));
                g.drawLine ({ polar (centre, 2.5f, a), polar (centre, 7.0f, a) }, 0.5f);
            }

            g.setColour (juce::Colours::white.withAlpha (0.55f));
            fillCircle (g, centre.translated (-2.4f, -2.6f), 1.5f);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.drawEllipse (centre.x - 7.2f, centre.y - 7.2f, 14.4f, 14.4f, 0.6f);
        }

        // Switches and lamps share one picture size and are placed by its centre. Knobs use the
        // centre from their own specification instead.
        Point<float> spriteCentre() { return { spriteWidth * 0.5f, spriteHeight * 0.5f }; }
    }

    // Paints only what stays still. Knobs, levers and lamps come from the functions below, so none
    // of them may be added here, or they would show under the moving pictures. The panel has to
    // come first because it fills the whole area.
    void drawBackground (juce::Graphics& g, const Lettering& letters)
    {
        drawPanel (g);

        for (const auto& section : getSections())
            drawSection (g, section.area, section.title, letters);

        drawNamePlate (g, letters);
        drawGraphBezel (g);

        for (const auto& knob : getKnobs())
            drawKnobScale (g, knob, letters);

        const auto small = fontOf (letters.title, 7.5f).withExtraKerningFactor (0.1f);

        for (const auto& sw : getSwitches())
        {
            const auto c = sw.bounds.getCentre().toFloat();
            // The switch labels are centred 17 units left of the switch and 16 above and below it,
            // at the heights of the short dashes that lead from them towards the lever.
            drawText (g, switchOnText, small, c.translated (-17.0f, -16.0f), cream);
            drawText (g, switchOffText, small, c.translated (-17.0f, 16.0f), cream);
            g.setColour (cream.withAlpha (0.8f));
            g.drawLine ({ c.translated (-10.0f, -16.0f), c.translated (-7.0f, -16.0f) }, 0.9f);
            g.drawLine ({ c.translated (-10.0f, 16.0f), c.translated (-7.0f, 16.0f) }, 0.9f);

            const auto lamp = sw.ledBounds.getCentre().toFloat();
            drawText (g, powerLightText, small, lamp.translated (0.0f, -17.0f), cream);
        }

        const auto clip = clipperLightBounds.getCentre().toFloat();
        drawText (g, clipperLightText, small, clip.translated (-36.0f, 0.0f), cream);

        // The slot angle is derived from the x position, so the screws look turned by hand but
        // come out the same each time: x 14 gives about 0.48 radians and x 446 about 6.1. Screws
        // in one column share their angle.
        for (auto p : { Point<float> (14.0f, 14.0f), Point<float> (879.0f, 14.0f), Point<float> (14.0f, 586.0f), Point<float> (879.0f, 586.0f),
                        Point<float> (446.0f, 586.0f), Point<float> (446.0f, 185.0f) })
            drawScrew (g, p, 0.3f + p.x * 0.013f);
    }

    // Draws one frame in the knob's own picture, without the offset of its bounds. The chicken
    // head has fixed dimensions, so changing getKnobRadius() for that style moves its scale on the
    // panel but does not resize the knob.
    void drawKnob (juce::Graphics& g, const KnobSpec& knob, int frame)
    {
        const auto centre = knob.getCentre();
        const float angle = knob.getAngle (frame);

        if (knob.style == KnobStyle::chickenHead)
            drawChickenHead (g, centre, angle);
        else
            drawRoundKnob (g, centre, knob.getKnobRadius(), angle);
    }

    void drawKnobMask (juce::Graphics& g, const KnobSpec& knob)
    {
        // Only the white disc is painted; the area outside it stays as the caller prepared it.
        g.setColour (juce::Colours::white);
        fillCircle (g, knob.getCentre(), knob.getMaskRadius());
    }

    void drawSwitch (juce::Graphics& g, bool up, LeverState state)
    {
        const auto c = spriteCentre();

        // Washer, hex nut, then the bat-handle lever.
        softShadow (g, c, 12.5f, { 1.0f, 2.0f }, 0.5f);
        metalDisc (g, c, 12.5f, Colour (0xffcfc8bd), Colour (0xff4a443e));
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawEllipse (c.x - 12.5f, c.y - 12.5f, 25.0f, 25.0f, 0.6f);
        drawNut (g, c, 8.5f);
        metalDisc (g, c, 4.0f, Colour (0xff2a2622), Colour (0xff8d867e));

        // Hovering brightens the lever and pressing darkens it.
        const float brightness = state == LeverState::over ? 1.12f : state == LeverState::pressed ? 0.85f : 1.0f;
        // A pressed lever is shortened from 20 to 11 on the same side, as if it were seen part of
        // the way through its throw. At full length the ball reaches 20 + 4.6 = 24.6 units from
        // the centre.
        const float length = state == LeverState::pressed ? 11.0f : 20.0f;
        drawLever (g, c, length, up, brightness);

        if (state == LeverState::over)
        {
            g.setColour (cream.withAlpha (0.35f));
            g.drawEllipse (c.x - 14.0f, c.y - 14.0f, 28.0f, 28.0f, 1.0f);
        }
    }

    // One mask serves both positions. The circle covers the washer of 12.5, and the upright bar
    // reaches 27 units up and down, enough for the 24.6 of a full lever in either direction, with
    // 7 on each side for the ball's 4.6.
    void drawSwitchMask (juce::Graphics& g)
    {
        const auto c = spriteCentre();
        g.setColour (juce::Colours::white);
        fillCircle (g, c, 13.0f);
        g.fillRoundedRectangle (c.x - 7.0f, c.y - 27.0f, 14.0f, 54.0f, 5.0f);
    }

    void drawPowerLamp (juce::Graphics& g, bool on)
    {
        const auto c = spriteCentre();

        if (on)
        {
            // This glow lies under the bezel, and drawLens adds a second one over it, with an
            // alpha of 0.55 * 0.8 = 0.44. The end colour is a transparent orange, which keeps the
            // fade warm.
            ColourGradient halo (Colour (0xffffa040).withAlpha (0.35f), c.x, c.y, Colour (0x00ff9030), c.x + 28.0f, c.y, true);
            g.setGradientFill (halo);
            fillCircle (g, c, 28.0f);
        }

        drawLampBezel (g, c);

        if (on)
            drawLens (g, c, Colour (0xfffff0c0), Colour (0xffe0501a), 0.8f);
        else
            drawLens (g, c, Colour (0xff5a2a14), Colour (0xff1e0a05), 0.0f);
    }

    void drawClipperLamp (juce::Graphics& g, int frame)
    {
        const auto c = spriteCentre();

        // Leaves out the bezel, since the picture below already has it and a second one would
        // cover that picture's shading. Frame 1 is the dim red lens, and any other number gives
        // the dark one.
        if (frame == 2)
        {
            // Only the lit lens and its glow: it is drawn over the armed frame.
            drawLens (g, c, Colour (0xffffe0d0), Colour (0xffe01010), 1.0f);
            return;
        }

        drawLampBezel (g, c);

        if (frame == 1)
            drawLens (g, c, Colour (0xff9a2a1a), Colour (0xff3a0806), 0.0f);
        else
            drawLens (g, c, Colour (0xff3a1410), Colour (0xff140403), 0.0f);
    }

    // Part 0 is the left end, 1 the middle and any other value the right end. All three have the
    // same height and the same vertical shading, so they match where they meet.
    void drawTape (juce::Graphics& g, int part)
    {
        const float w = (float) (part == 1 ? tapeMidWidth : tapeEndWidth);
        const float h = (float) tapeHeight;
        Path strip;

        if (part == 1)
            strip.addRectangle (0.0f, 0.0f, w, h);
        else
        {
            // A torn edge: a zigzag on the free end.
            const bool left = part == 0;
            juce::Random tear (left ? 11 : 23);
            // edge is the free, torn side and inner the straight one that joins the middle piece.
            // Swapping them is all that mirrors the shape for the right end.
            const float edge = left ? 0.0f : w;
            const float inner = left ? w : 0.0f;
            strip.startNewSubPath (inner, 0.0f);

            for (float y = 0.0f; y <= h; y += 2.0f)
            {
                // The tear cuts 2 to 6 units into the piece, so its points never go beyond the
                // picture: on the left x lies between 2 and 6, on the right between w - 6 and w -
                // 2.
                const float depth = 2.0f + 4.0f * tear.nextFloat();
                strip.lineTo (left ? edge + depth : edge - depth, y);
            }

            strip.lineTo (inner, h);
            strip.closeSubPath();
        }

        // The alpha of 0xf2 is about 95 percent, so a little of what lies under the tape shows
        // through.
        ColourGradient paper (Colour (0xf2ece0c0), 0.0f, 0.0f, Colour (0xf2d8cba4), 0.0f, h, false);
        g.setGradientFill (paper);
        g.fillPath (strip);

        // Crepe texture: fine vertical fibres that tile along the strip.
        g.saveState();
        // Keeps the fibres and the edge lines inside the torn outline; without it they would also
        // be painted in the gaps of the zigzag.
        g.reduceClipRegion (strip);
        juce::Random fibres (5);
        for (float x = 0.0f; x < w; x += 1.0f)
        {
            g.setColour (juce::Colours::black.withAlpha (0.02f + 0.04f * fibres.nextFloat()));
            g.fillRect (x, 0.0f, 0.5f, h);
        }
        g.setColour (juce::Colours::black.withAlpha (0.08f));
        g.fillRect (0.0f, 0.0f, w, 1.0f);
        g.fillRect (0.0f, h - 1.0f, w, 1.0f);
        g.restoreState();
    }
}
