// The family look-and-feels: button states and text size, a missing typeface, menu item sizes,
// the check box layout and the document window's close slot.

#include "ui/ZorsEditor.h"
#include "ui/ZorsLookAndFeels.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace
{
    // Paints small components into images through the family's look-and-feels and compares single
    // pixels with the ZorsColours constants; sizes and positions are checked by calling the layout
    // methods or reading component bounds. The button tests use a look-and-feel of their own,
    // while the menu, check box and title bar tests take the one that getInstance() returns. A
    // look-and-feel set on a component is taken off again with setLookAndFeel (nullptr) while both
    // still exist. Pixels are compared as whole ARGB values, so a blended edge pixel does not
    // count as a match.
    juce::Colour centreOf (juce::Component& c)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        // Two pixels in from the corner, so that the fill is read and not the one-letter text.
        return image.getPixelAt (2, 2);
    }

    // One button setup and the fill it must give; what is printed when the comparison fails.
    struct ButtonCase
    {
        const char* what;
        bool togglesOnClick, toggled, down, enabled;
        juce::Colour expected;
    };
}

TEST (ZorsButtonLookAndFeel, FillFollowsOnOffAndDisabled)
{
    // Toggle state counts only if clicks toggle the button: the momentary one that is toggled on
    // keeps the control colour, and being pressed is what turns it to accent. Disabled wins over
    // being on.
    const ButtonCase cases[] = {
        { "toggled on, mouse up", true, true, false, true, ZorsColours::accent },
        { "toggle off", true, false, false, true, ZorsColours::control },
        { "momentary, not pressed", false, true, false, true, ZorsColours::control },
        { "momentary, pressed", false, false, true, true, ZorsColours::accent },
        { "disabled and on", true, true, false, false, ZorsColours::disabledFill },
    };

    ZorsButtonLookAndFeel laf;
    for (const auto& c : cases)
    {
        juce::TextButton button ("b");
        button.setLookAndFeel (&laf);
        button.setBounds (0, 0, 60, 26);
        button.setClickingTogglesState (c.togglesOnClick);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // Puts the button down directly, without a mouse event, and the snapshot below paints it
        // in that state.
        if (c.down)
            button.setState (juce::Button::buttonDown);
        EXPECT_EQ (centreOf (button).getARGB(), c.expected.getARGB()) << c.what;
        button.setLookAndFeel (nullptr);
    }
}

TEST (ZorsButtonLookAndFeel, TextAscentIsTheProportionOfTheHeight)
{
    ZorsButtonLookAndFeel laf;
    ASSERT_NE (laf.getTypeface(), nullptr);
    // The proportion sets the ascent, not the whole font height. Its default is a half: 26 * 0.5 =
    // 13.
    EXPECT_NEAR (laf.getButtonTextFont (26).getAscent(), 13.0f, 0.01f);
    // The next font asked for uses the new proportion: 40 * 0.25 = 10.
    laf.setTextHeightProportion (0.25f);
    EXPECT_NEAR (laf.getButtonTextFont (40).getAscent(), 10.0f, 0.01f);
}

TEST (ZorsButtonLookAndFeel, MissingOrDegenerateTypefaceDrawsTheDefaultFont)
{
    // A face with no ascent would divide by zero; no face at all must not be dereferenced.
    auto flat = new juce::CustomTypeface();
    // The third argument is the ascent, here zero.
    flat->setCharacteristics ("Flat", "Regular", 0.0f, L' ');
    // The Ptr takes over the raw pointer, and from here on the reference count decides when the
    // face is deleted.
    const juce::Typeface::Ptr faces[] = { nullptr, juce::Typeface::Ptr (flat) };

    for (const auto& face : faces)
    {
        ZorsButtonLookAndFeel laf;
        laf.setTypeface (face);
        const auto font = laf.getButtonTextFont (26);
        EXPECT_TRUE (std::isfinite (font.getHeight()));
        // With no usable ascent, the font height itself is half of the button's: 26 * 0.5 = 13.
        EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);

        // Painting is tried as well, since the text is drawn by another path than the bare call
        // for the font.
        juce::TextButton button ("Text");
        button.setLookAndFeel (&laf);
        button.setBounds (0, 0, 80, 26);
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (image.isValid());
        button.setLookAndFeel (nullptr);
    }
}

TEST (ZorsButtonLookAndFeel, IconIsStrokedOnlyWithAnArea)
{
    juce::Path bar;
    bar.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);

    for (const bool withArea : { true, false })
    {
        ZorsButtonLookAndFeel laf;
        // The rectangle is the region of path coordinates to be fitted; an empty one means that
        // there is no area and the icon is not stroked.
        laf.setIcon (bar, juce::PathStrokeType (4.0f), withArea ? juce::Rectangle<float> (0, 0, 10, 10) : juce::Rectangle<float>(),
                     juce::RectanglePlacement::stretchToFit);
        juce::TextButton button;
        button.setLookAndFeel (&laf);
        button.setBounds (0, 0, 40, 40);
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        // This pixel is at the left edge, halfway down, where the outline of the stretched square
        // runs. Without an area the plain control fill shows there.
        EXPECT_EQ (image.getPixelAt (1, 20).getARGB(), (withArea ? ZorsColours::text : ZorsColours::control).getARGB());
        button.setLookAndFeel (nullptr);
    }
}

TEST (ZorsPopupMenuLookAndFeel, ItemSizes)
{
    auto* laf = ZorsPopupMenuLookAndFeel::getInstance();
    int w = 0, h = 0;
    // w and h are outputs. A standard height of 0 leaves the height to the look-and-feel, which
    // gives 24; the 30 passed further down is taken as it is.
    laf->getIdealPopupMenuItemSize ("Delete", false, 0, w, h);
    EXPECT_EQ (h, 24);
    EXPECT_EQ (w, laf->getPopupMenuFont().getStringWidth ("Delete") + 30 + 11);
    laf->getIdealPopupMenuItemSize ("Delete", false, 30, w, h);
    EXPECT_EQ (h, 30);
    // A separator has a fixed size that does not depend on any text.
    laf->getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 30);
    EXPECT_EQ (h, 10);
    EXPECT_FLOAT_EQ (laf->getPopupMenuFont().getHeight(), 18.0f);
}

TEST (ZorsPopupMenuLookAndFeel, SeparatorHighlightAndInactiveItems)
{
    auto* laf = ZorsPopupMenuLookAndFeel::getInstance();
    // Draws one item on a cleared, transparent image, so alpha 0 in the checks means that nothing
    // was painted there.
    auto draw = [laf] (bool separator, bool active, bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        laf->drawPopupMenuItem (g, { 0, 0, 200, 24 }, separator, active, highlighted, false, false, "", "", nullptr, nullptr);
        return image;
    };

    const auto separator = draw (true, true, false);
    // The separator is a thin line in row 11. It stops short of both sides, leaving x = 4 and x =
    // 195 clear, and does not touch row 10.
    EXPECT_EQ (separator.getPixelAt (100, 11).getARGB(), ZorsColours::text.getARGB());
    EXPECT_EQ (separator.getPixelAt (4, 11).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (195, 11).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (100, 10).getAlpha(), 0);

    EXPECT_EQ (draw (false, true, true).getPixelAt (100, 12).getARGB(), ZorsColours::accent.getARGB());
    // The highlight fills the middle of the item but leaves its outermost corner clear.
    EXPECT_EQ (draw (false, true, true).getPixelAt (0, 0).getAlpha(), 0);
}

TEST (ZorsCheckBoxLookAndFeel, BoxAndTextLayout)
{
    auto* laf = dynamic_cast<ZorsCheckBoxLookAndFeel*> (ZorsCheckBoxLookAndFeel::getInstance());
    ASSERT_NE (laf, nullptr);
    // The box is a square one pixel smaller than the height, 20 - 1 = 19, and the text starts 6
    // pixels to its right, at 25.
    EXPECT_EQ (laf->getBoxArea (120, 20), juce::Rectangle<int> (0, 0, 19, 19));
    EXPECT_EQ (laf->getTextArea (120, 20).getX(), 25);

    juce::ToggleButton toggle ("Option");
    toggle.setLookAndFeel (laf);
    toggle.setBounds (0, 0, 120, 20);
    const auto off = toggle.createComponentSnapshot (toggle.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (off.getPixelAt (9, 9).getARGB(), ZorsColours::control.getARGB());
    // Column 19 is the first one outside the box, whose columns run from 0 to 18.
    EXPECT_EQ (off.getPixelAt (19, 9).getAlpha(), 0);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = toggle.createComponentSnapshot (toggle.getLocalBounds(), true, 1.0f);
    // Counts text-coloured pixels instead of testing fixed ones, so the exact shape of the tick
    // does not matter. The scan stays inside the box, so the text from x = 25 on cannot add to the
    // count.
    int tickPixels = 0;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 19; ++x)
            tickPixels += on.getPixelAt (x, y).getARGB() == ZorsColours::text.getARGB() ? 1 : 0;
    EXPECT_GT (tickPixels, 10);
    toggle.setLookAndFeel (nullptr);
}

TEST (ZorsDocumentWindowLookAndFeel, CloseSlotOnTheTitleBar)
{
    ZorsEditor::PreferencesWindow window;
    window.setBounds (0, 0, 300, 200);
    ASSERT_EQ (window.getTitleBarHeight(), 26);
    auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "closeButton");
    EXPECT_EQ (close->getButtonText(), "");
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    // The title bar spans the window inside its 2-pixel border.
    const auto bar = window.getTitleBarArea();
    // The slot is a 22-pixel square with 2 pixels of margin in the 26-pixel bar. In a 300-pixel
    // window the bar ends at 298, which puts the slot at x = 298 - 2 - 22 = 274.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (bar.getRight() - 2 - 22, bar.getY() + 2, 22, 22));

    juce::TextButton free;
    // The last argument puts the buttons at the left: the slot starts at 10 + 2 = 12. The null
    // pointers stand for absent minimise and maximise buttons and must be accepted.
    ZorsDocumentWindowLookAndFeel::getInstance()->positionDocumentWindowButtons (window, 10, 0, 300, 26, nullptr, nullptr,
                                                                                 &free, true);
    EXPECT_EQ (free.getBounds(), juce::Rectangle<int> (12, 2, 22, 22));
}

TEST (ZorsEditorPreferencesWindow, CloseButtonOnlyHides)
{
    ZorsEditor::PreferencesWindow window;
    EXPECT_EQ (window.getName(), "Preferences");
    EXPECT_EQ (window.getBackgroundColour().getARGB(), ZorsColours::background.getARGB());
    EXPECT_EQ (window.getBorderThickness(), juce::BorderSize<int> (2));
    // setContentOwned hands the component to the window, which deletes it; the raw pointer here is
    // only for the comparison at the end.
    auto* content = new juce::Component();
    window.setContentOwned (content, false);
    window.setVisible (true);
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    // The content survives the close, so the same window can be shown again with it.
    EXPECT_EQ (window.getContentComponent(), content);
}
