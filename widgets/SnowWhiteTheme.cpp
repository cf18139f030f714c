/*
 * Paints dialogs, buttons, fields, menus and combo boxes in one light style, on top of JUCE's
 * second-generation look-and-feel. The constructor sets the colours, decodes the embedded
 * typefaces, and builds the fonts and the tick shape; the drawing methods then only read them. Two
 * shared painters carry most of the look: a raised panel for things that are pressed, and a sunken
 * well for things that hold a value. Disabled controls are drawn by the same code at 0.4 of full
 * alpha, and drawn text is engraved on buttons by a white copy beneath the dark one.
 */
#include "SnowWhiteTheme.h"

#include <cstddef>

// The typeface streams, generated at build time from DejaVu fonts (widgets/CMakeLists.txt).
namespace vq::snowwhite
{
    extern const unsigned char regularTypeface[];
    extern const std::size_t regularTypefaceSize;
    extern const unsigned char semiboldTypeface[];
    extern const std::size_t semiboldTypefaceSize;
    extern const unsigned char boldTypeface[];
    extern const std::size_t boldTypefaceSize;
}

namespace vq
{
    namespace
    {
        juce::Typeface::Ptr loadTypeface (const unsigned char* data, std::size_t size)
        {
            // The stream reads the caller's bytes in place (false means no copy), which works
            // because the arrays are static. CustomTypeface reads all it needs while being
            // constructed, so the stream can be a local. The bytes must be in JUCE's own
            // saved-typeface format, not an ordinary font file.
            juce::MemoryInputStream stream (data, size, false);
            return new juce::CustomTypeface (stream);
        }

        // Multiplier for the alpha values in the drawing code: a disabled component keeps 40
        // percent of its strength, so a 0.75 white shadow becomes 0.3.
        float enabledFactor (const juce::Component& c) { return c.isEnabled() ? 1.0f : 0.4f; }

        juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }
        juce::Colour black (float alpha) { return juce::Colours::black.withAlpha (alpha); }
    }

    SnowWhiteTheme& SnowWhiteTheme::getInstance()
    {
        // A function-local static is constructed on the first call, and the language makes that
        // safe when several threads call at once.
        static SnowWhiteTheme instance;
        return instance;
    }

    SnowWhiteTheme::SnowWhiteTheme()
    {
        // These entries are what findColour returns for components that set no colour of their
        // own. Ids not listed here, such as the alert window's outline, keep the values set by the
        // LookAndFeel_V2 constructor.
        setColour (juce::Label::textColourId, ink);
        // The cast picks the overload taking a byte from 0 to 255; the other takes a float from 0
        // to 1. Only an alpha of exactly 0 switches the editor background off in
        // fillTextEditorBackground.
        setColour (juce::TextEditor::backgroundColourId, background.withAlpha ((juce::uint8) 254));
        setColour (juce::TextEditor::textColourId, ink);
        setColour (juce::CaretComponent::caretColourId, ink);
        setColour (juce::TextEditor::highlightColourId, accent);
        setColour (juce::TextEditor::highlightedTextColourId, background);
        setColour (juce::HyperlinkButton::textColourId, accent);
        setColour (juce::ProgressBar::foregroundColourId, accent);
        setColour (juce::ProgressBar::backgroundColourId, shade);
        setColour (juce::PopupMenu::textColourId, ink);
        setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
        setColour (juce::PopupMenu::highlightedTextColourId, background);
        setColour (juce::AlertWindow::textColourId, ink);
        setColour (juce::ComboBox::textColourId, ink);
        setColour (juce::ListBox::backgroundColourId, background);

        // The typefaces must be loaded before the fonts below, since each font is built from one
        // of these pointers.
        regularTypeface = loadTypeface (snowwhite::regularTypeface, snowwhite::regularTypefaceSize);
        semiboldTypeface = loadTypeface (snowwhite::semiboldTypeface, snowwhite::semiboldTypefaceSize);
        boldTypeface = loadTypeface (snowwhite::boldTypeface, snowwhite::boldTypefaceSize);

        menuFont = juce::Font (regularTypeface).withHeight (16.0f);
        titleFont = juce::Font (regularTypeface).withHeight (18.0f);
        buttonFont = juce::Font (semiboldTypeface).withHeight (16.0f);
        comboFont = juce::Font (semiboldTypeface).withHeight (18.0f);
        alertFont = juce::Font (regularTypeface).withHeight (18.0f);

        // The outline lies inside a unit square with y pointing down, so drawTickBox can scale it
        // directly by the box's inner width and height. It is a closed, filled shape rather than a
        // stroked line, so its thickness grows with the box.
        tickShape.startNewSubPath (0.2043f, 0.3771f);
        tickShape.lineTo (0.3829f, 0.5557f);
        tickShape.lineTo (0.7957f, 0.1429f);
        tickShape.lineTo (0.9286f, 0.2757f);
        tickShape.lineTo (0.3829f, 0.8214f);
        tickShape.lineTo (0.0714f, 0.5093f);
        tickShape.closeSubPath();
    }

    // The members go in reverse order: the tick shape, the fonts, then the typefaces. Nothing
    // here may touch JUCE's font caches: the shared theme outlives JUCE's shutdown.
    SnowWhiteTheme::~SnowWhiteTheme() = default;

    //==============================================================================
    void SnowWhiteTheme::drawBevelledPanel (juce::Graphics& g, juce::Rectangle<int> area, bool enabled, bool pressed, bool highlighted)
    {
        const auto a = enabled ? 1.0f : 0.4f;
        // One pixel is kept free on each side for the outer outline: a 100 by 30 area gives a 98
        // by 28 body at offset 1, 1. Clamping to 2 before subtracting keeps the size from going
        // negative for tiny areas.
        const juce::Rectangle<float> r ((float) area.getX() + 1.0f, (float) area.getY() + 1.0f,
                                        (float) (juce::jmax (area.getWidth(), 2) - 2), (float) (juce::jmax (area.getHeight(), 2) - 2));

        auto top = background.darker (0.02f).withAlpha (a);
        auto bottom = shade.darker (0.06f).withAlpha (a);

        // Exchanging the two ends puts the darker colour at the top, which makes the panel look
        // pushed in.
        if (pressed)
            std::swap (top, bottom);

        g.setGradientFill (juce::ColourGradient::vertical (top, r.getY(), bottom, r.getBottom()));
        g.fillRoundedRectangle (r, 2.0f);

        g.setColour (black (0.2f * a));
        // A line is centred on its rectangle, so moving out by half a pixel puts this one-pixel
        // outline just outside the body. The next one moves in by half a pixel and lands just
        // inside it, as a light inner edge. The corner radii, 2.5 and 1.5, follow the body's 2 so
        // the curves stay parallel.
        g.drawRoundedRectangle ({ r.getX() - 0.5f, r.getY() - 0.5f, juce::jmax (r.getWidth() + 1.0f, 0.0f), juce::jmax (r.getHeight() + 1.0f, 0.0f) }, 2.5f, 1.0f);

        g.setColour (white (0.2f * a));
        g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f) }, 1.5f, 1.0f);

        // Pressed wins over highlighted, otherwise the highlight would hide the reversed gradient.
        if (highlighted && ! pressed)
        {
            g.setColour (white (a));
            g.fillRoundedRectangle (r, 2.0f);
        }
    }

    void SnowWhiteTheme::drawSunkenWell (juce::Graphics& g, juce::Rectangle<float> area, float a)
    {
        const juce::Rectangle<float> r (area.getX() + 1.0f, area.getY() + 1.0f,
                                        juce::jmax (area.getWidth() - 2.0f, 0.0f), juce::jmax (area.getHeight() - 2.0f, 0.0f));

        g.setColour (white (a));
        g.fillRoundedRectangle (r, 2.0f);

        // With no height the gradient's two end points would coincide, so the shading is left out.
        if (r.getHeight() > 0.0f)
        {
            auto gradient = juce::ColourGradient::vertical (black (0.1f), r.getY(), white (0.1f), r.getBottom());
            // The dark edge fades out within the top 14.5 percent, about 2.9 pixels in a well 20
            // pixels high inside; from there down the tint stays constant. This reads as a shadow
            // cast by the upper rim.
            gradient.addColour (0.145, white (0.1f));
            g.setGradientFill (gradient);
            g.fillRoundedRectangle (r, 2.0f);
        }

        g.setColour (black (0.1f * a));
        g.drawRoundedRectangle (r.expanded (0.5f), 2.5f, 1.0f);
    }

    //==============================================================================
    void SnowWhiteTheme::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        // The colour passed by JUCE is ignored, so setting a background colour on a single button
        // has no effect under this theme.
        drawBevelledPanel (g, button.getLocalBounds(), button.isEnabled(), shouldDrawButtonAsDown, shouldDrawButtonAsHighlighted);
    }

    juce::Font SnowWhiteTheme::getTextButtonFont (juce::TextButton&, int)
    {
        return buttonFont;
    }

    void SnowWhiteTheme::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        const auto a = enabledFactor (button);
        const auto w = button.getWidth(), h = button.getHeight();

        g.setFont (getTextButtonFont (button, h));
        g.setColour (white (0.75f * a));
        // The white copy sits one pixel lower and goes first, so the dark text covers all but its
        // lower edge. Both boxes are h - 1 high, which keeps the shifted copy inside the button. A
        // minimum scale of 1 forbids squeezing the letters, so text that is too long is shortened
        // instead.
        g.drawFittedText (button.getButtonText(), 0, 1, w, h - 1, juce::Justification::centred, 1, 1.0f);
        g.setColour (ink.withAlpha (a));
        g.drawFittedText (button.getButtonText(), 0, 0, w, h - 1, juce::Justification::centred, 1, 1.0f);
    }

    void SnowWhiteTheme::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                      bool ticked, bool isEnabled, bool, bool)
    {
        // The enabled state comes from the argument, not from the component, so a caller can draw
        // a box that is no component of its own.
        const auto a = isEnabled ? 1.0f : 0.4f;
        drawSunkenWell (g, { x, y, w, h }, a);

        if (ticked)
        {
            // Maps the unit-square tick onto the box less a one-pixel rim. For a 20 by 20 box at
            // 0, 0 the scale is 18, and the tick's lowest point (0.3829, 0.8214) lands near (7.9,
            // 15.8).
            const auto t = juce::AffineTransform::scale (w - 2.0f, h - 2.0f).translated (x + 1.0f, y + 1.0f);
            g.setColour (tickShadow.withAlpha (a));
            // The shadow is the same path moved down one pixel, and must be filled before the red
            // tick that covers most of it.
            g.fillPath (tickShape, t.translated (0.0f, 1.0f));
            g.setColour (accent.withAlpha (a));
            g.fillPath (tickShape, t);
        }
    }

    void SnowWhiteTheme::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto a = enabledFactor (button);
        // The box is a square as high as the button and starts at its left edge, so a taller
        // button also gets a larger box and less room for text.
        const auto s = (float) button.getHeight();

        drawTickBox (g, button, 0.0f, 0.0f, s, s, button.getToggleState(), button.isEnabled(),
                     shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

        g.setColour (ink.withAlpha (a));
        g.setFont (juce::Font (regularTypeface).withHeight (17.0f));

        if (button.getButtonText().isNotEmpty())
        {
            // Five pixels separate box and text: a button 24 high starts its text at 29. The text
            // may wrap to ten lines, and a minimum scale of 0 means JUCE's default limit on
            // squeezing.
            const auto textX = (int) s + 5;
            g.drawFittedText (button.getButtonText(), textX, 0, button.getWidth() - textX, button.getHeight(),
                              juce::Justification::centredLeft, 10, 0.0f);
        }
    }

    //==============================================================================
    juce::AlertWindow* SnowWhiteTheme::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                                          juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent)
    {
        auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                               iconType, numButtons, associatedComponent);

        // The dialog takes the look of the component that asked for it, which need not be this
        // theme. The window doesn't own that look-and-feel, so it has to outlive the window.
        if (associatedComponent != nullptr)
            window->setLookAndFeel (&associatedComponent->getLookAndFeel());

        return window;
    }

    void SnowWhiteTheme::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
    {
        g.setColour (background);
        g.fillRect (window.getLocalBounds());

        // Passing false keeps the search from going through parent components: only the window's
        // own setting and its look-and-feel count.
        g.setColour (window.findColour (juce::AlertWindow::textColourId, false));
        layout.draw (g, textArea.toFloat());

        g.setColour (window.findColour (juce::AlertWindow::outlineColourId, false));
        g.drawRect (0, 0, window.getWidth(), window.getHeight(), 1);
    }

    juce::Font SnowWhiteTheme::getAlertWindowMessageFont()   { return alertFont; }
    juce::Font SnowWhiteTheme::getAlertWindowFont()          { return alertFont; }

    //==============================================================================
    void SnowWhiteTheme::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        // A fully transparent background colour is the way for an editor to ask for no background;
        // it then gets no well and no border either.
        if (editor.findColour (juce::TextEditor::backgroundColourId, false).getAlpha() == 0)
            return;

        const auto a = enabledFactor (editor);

        if (editor.isMultiLine())
        {
            // Multi-line editors get a flat surface without the shaded rim. Below 3 pixels the
            // inner size is zero, which also covers sizes too small for the two border pixels.
            const juce::Rectangle<float> r (1.0f, 1.0f, width < 3 ? 0.0f : (float) (width - 2), height < 3 ? 0.0f : (float) (height - 2));
            g.setColour (background.withAlpha (a));
            g.fillRoundedRectangle (r, 2.0f);
            g.setColour (black (0.1f * a));
            g.drawRoundedRectangle (r.expanded (0.5f), 2.5f, 1.0f);
        }
        else
        {
            drawSunkenWell (g, editor.getLocalBounds().toFloat(), a);
        }
    }

    // Deliberately empty, because the border is already part of the background; drawing the
    // inherited outline would add a second one.
    void SnowWhiteTheme::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
    {
    }

    //==============================================================================
    void SnowWhiteTheme::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
    {
        g.setGradientFill (juce::ColourGradient::vertical (background.darker (0.02f), 0.0f, shade.darker (0.06f), (float) height));
        g.fillAll();
        g.setColour (black (0.1f));
        g.drawRect (0, 0, width, height, 1);
        g.setColour (white (0.2f));
        g.drawRect (1, 1, juce::jmax (width, 2) - 2, juce::jmax (height, 2) - 2, 1);
    }

    void SnowWhiteTheme::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColourToUse)
    {
        if (isSeparator)
        {
            // A separator is a dark line with a light one directly below, which looks like a
            // groove. Nothing else about the item is used.
            const auto y = area.getY() + area.getHeight() / 2;
            g.setColour (shade);
            g.fillRect (area.getX(), y, area.getWidth(), 1);
            g.setColour (white (0.4f));
            g.fillRect (area.getX(), y + 1, area.getWidth(), 1);
            return;
        }

        // Colour priority runs from weakest to strongest: the theme's default, the colour given
        // for this item, then the highlighted colour.
        auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
        auto r = area.reduced (1);

        if (isHighlighted)
        {
            g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect (r);
            textColour = findColour (juce::PopupMenu::highlightedTextColourId);
        }

        // setOpacity changes the alpha of the current colour, so it has to follow setColour. The
        // dot, arrow, item text and shortcut all use this colour, so one call dims them together.
        g.setColour (textColour);

        if (! isActive)
            g.setOpacity (0.3f);

        auto font = getPopupMenuFont();

        // Text may take at most 1/1.3 of the row: a row 20 high reduces the 16-pixel font to about
        // 15.4, while a row 22 high leaves it alone. The font is a local copy, so the theme's menu
        // font is not changed.
        if (font.getHeight() > (float) area.getHeight() / 1.3f)
            font.setHeight ((float) area.getHeight() / 1.3f);

        g.setFont (font);

        // removeFromLeft also shrinks r, so the column is reserved even for items without icon or
        // dot, and all texts line up. For a row 20 high, r is 18 high, the column 22 wide, and the
        // icon area 16 by 12. An icon takes precedence over the ticked dot, which would be 6
        // across here.
        const auto iconArea = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4)).reduced (3);

        if (icon != nullptr)
        {
            icon->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        }
        else if (isTicked)
        {
            // A dot rather than a tick mark.
            const auto d = (float) juce::jmin (iconArea.getWidth(), iconArea.getHeight()) / 2.0f;
            g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (iconArea.toFloat().getCentre()));
        }

        if (hasSubMenu)
        {
            // The arrow is sized from the font's ascent, so it shrinks with the text in low rows.
            // Its strip is cut from r first, which keeps the text and the shortcut to its left.
            const auto h = 0.6f * font.getAscent();
            const auto strip = r.removeFromRight (juce::jmin ((int) h, r.getWidth()));
            const auto x = (float) strip.getX();
            const auto cy = (float) r.getCentreY();

            juce::Path arrow;
            arrow.addTriangle (x, cy - h * 0.5f, x, cy + h * 0.5f, x + 0.6f * h, cy);
            g.fillPath (arrow);
        }

        r.removeFromRight (3);
        g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 0.0f);

        if (shortcutKeyText.isNotEmpty())
        {
            auto shortcutFont = font;
            shortcutFont.setHeight (font.getHeight() * 0.75f);
            shortcutFont.setHorizontalScale (0.95f);
            g.setFont (shortcutFont);
            g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
        }
    }

    juce::Font SnowWhiteTheme::getPopupMenuFont()
    {
        return menuFont;
    }

    //==============================================================================
    void SnowWhiteTheme::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
    {
        const auto a = enabledFactor (box);
        drawSunkenWell (g, juce::Rectangle<int> (width, height).toFloat(), a);

        // The smaller area leaves the well's rim visible around the button, so the well must be
        // painted before the panel.
        const juce::Rectangle<int> buttonArea (buttonX + 1, buttonY + 2, buttonW - 3, buttonH - 4);
        drawBevelledPanel (g, buttonArea, box.isEnabled(), isButtonDown, false);

        // The arrow is twice as wide as high: with buttonW 23 it is 9 wide and 4.5 high, centred
        // on the panel.
        const auto aw = 0.45f * (float) (buttonW - 3);
        const auto centre = buttonArea.toFloat().getCentre();

        juce::Path arrow;
        arrow.addTriangle (centre.x - aw * 0.5f, centre.y - aw * 0.25f,
                           centre.x + aw * 0.5f, centre.y - aw * 0.25f,
                           centre.x, centre.y + aw * 0.25f);
        // Multiplying keeps a transparency already set in the box's text colour; replacing the
        // alpha would lose it.
        g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (a));
        g.fillPath (arrow);
    }

    juce::Font SnowWhiteTheme::getComboBoxFont (juce::ComboBox&)
    {
        return comboFont;
    }
}
