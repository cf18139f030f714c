// The default theme: its compiled-in typefaces and fonts, its colour table, and pixels of what
// it draws (disabled buttons, scroll bars, menu items, text editors, window buttons).

#include "widgets/SnowWhiteTheme.h"

#include "WidgetTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using vq::SnowWhiteTheme;

namespace
{
    // The one shared instance; the tests draw with it and read it, and none changes its colours or
    // fonts.
    SnowWhiteTheme& theme() { return SnowWhiteTheme::getInstance(); }

    // Paints the component and its children straight into an image, so neither a window nor a
    // display is needed. The image starts transparent, so a pixel with alpha 0 is one that nothing
    // drew on.
    juce::Image snapshotOf (juce::Component& c)
    {
        auto image = zor::test::clearImage (c.getWidth(), c.getHeight());
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    // The highest alpha (0..255) of all pixels. A result of 0 proves that nothing at all was
    // painted, which sampling single pixels could not.
    int maxAlpha (const juce::Image& image)
    {
        int m = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                m = juce::jmax (m, (int) image.getPixelAt (x, y).getAlpha());
        return m;
    }

    // An exact comparison, alpha included: a translucent or blended white does not count.
    bool isWhite (juce::Colour c) { return c == juce::Colours::white; }
}

TEST (SnowWhiteTheme, TypefacesAreCompiledInUnderTheirNames)
{
    auto& t = theme();
    EXPECT_EQ (&t, &SnowWhiteTheme::getInstance());

    // These three must be assertions that stop the test, since the pointers are dereferenced
    // below.
    ASSERT_NE (t.getRegularTypeface(), nullptr);
    ASSERT_NE (t.getSemiboldTypeface(), nullptr);
    ASSERT_NE (t.getBoldTypeface(), nullptr);
    EXPECT_EQ (t.getRegularTypeface()->getName(), "Myriad Pro Regular");
    EXPECT_EQ (t.getSemiboldTypeface()->getName(), "Myriad Pro Semibold");
    EXPECT_EQ (t.getBoldTypeface()->getName(), "Myriad Pro Bold");
    EXPECT_EQ (t.getBoldTypeface()->getStyle(), "Bold");
    EXPECT_EQ (t.getRegularTypeface()->getStyle(), "Regular");
    EXPECT_EQ (t.getSemiboldTypeface()->getStyle(), "Regular");   // the stream keeps only bold and italic

    // Real glyphs, and the bold cut is wider than the regular one.
    const auto regularWidth = t.getRegularTypeface()->getStringWidth ("Preset Manager");
    // A typeface measures its strings at a font height of 1, so the 14 characters together must be
    // wider than one font height.
    EXPECT_GT (regularWidth, 1.0f);
    EXPECT_GT (t.getSemiboldTypeface()->getStringWidth ("Preset Manager"), regularWidth);

    // Every font of the theme draws with one of these typefaces, never a system one.
    juce::TextButton button;
    juce::ComboBox combo;
    struct Case { juce::Font font; juce::Typeface* typeface; float height; };
    const Case cases[] = {
        { t.getPopupMenuFont(), t.getRegularTypeface().get(), 16.0f },
        { t.getTitleFont(), t.getRegularTypeface().get(), 18.0f },
        { t.getTextButtonFont (button, 30), t.getSemiboldTypeface().get(), 16.0f },
        { t.getComboBoxFont (combo), t.getSemiboldTypeface().get(), 18.0f },
        { t.getAlertWindowMessageFont(), t.getRegularTypeface().get(), 18.0f },
        { t.getAlertWindowFont(), t.getRegularTypeface().get(), 18.0f },
    };

    for (const auto& c : cases)
    {
        // Compares the typeface objects themselves, so another typeface of the same name would
        // fail.
        EXPECT_EQ (c.font.getTypefacePtr().get(), c.typeface);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }
}

TEST (SnowWhiteTheme, ColourTable)
{
    auto& t = theme();
    // The one colour checked against a literal, with alpha 0xfe first. The checks below compare
    // with the theme's own constants, so changing a constant's value does not make them fail; they
    // only pin which constant each colour id uses.
    EXPECT_EQ (t.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xfef1f0edu);
    EXPECT_EQ (t.findColour (juce::Label::textColourId), SnowWhiteTheme::ink);
    EXPECT_EQ (t.findColour (juce::PopupMenu::highlightedBackgroundColourId), SnowWhiteTheme::accent);
    EXPECT_EQ (t.findColour (juce::PopupMenu::highlightedTextColourId), SnowWhiteTheme::background);
    EXPECT_EQ (t.findColour (juce::ProgressBar::backgroundColourId), SnowWhiteTheme::shade);
    EXPECT_EQ (t.findColour (juce::ListBox::backgroundColourId), SnowWhiteTheme::background);
    EXPECT_EQ (t.findColour (juce::HyperlinkButton::textColourId), SnowWhiteTheme::accent);
    EXPECT_EQ (t.getDefaultScrollbarWidth(), 22);
}

TEST (SnowWhiteTheme, DisabledButtonDrawsAtFortyPercent)
{
    juce::TextButton button ("b");
    button.setButtonText ("OK");
    button.setLookAndFeel (&theme());
    button.setSize (80, 24);

    const auto enabled = snapshotOf (button);
    button.setEnabled (false);
    const auto disabled = snapshotOf (button);

    // Inside the bevel, clear of outline and text: the gradient alone.
    EXPECT_EQ (enabled.getPixelAt (5, 12).getAlpha(), 255);
    EXPECT_NEAR (disabled.getPixelAt (5, 12).getAlpha(), 102, 1);   // 0.4 * 255

    // Text included, nothing of the disabled button gets near opaque (bevel, text shadow and
    // text at 40% each stack to about 75% at most).
    EXPECT_EQ (maxAlpha (enabled), 255);
    // Layers at 40% stack as 1 - 0.6^n: two reach 64% (163) and three about 78% (200), so the
    // limit leaves room for three full layers. Text drawn at full strength would go over it.
    EXPECT_LE (maxAlpha (disabled), 200);
    button.setLookAndFeel (nullptr);
}

TEST (SnowWhiteTheme, PressedGradientIsDarkAtTheTopAndHoverIsWhite)
{
    juce::TextButton button ("b");
    button.setSize (60, 40);
    // All three states are drawn into this image without clearing it in between, so each must
    // cover the last one in column 30 for the readings below to be its own.
    auto image = zor::test::clearImage (60, 40);
    // Captures the image by reference, so each call reads the latest drawing.
    const auto brightness = [&] (int y) { return image.getPixelAt (30, y).getBrightness(); };

    {
        juce::Graphics g (image);
        theme().drawButtonBackground (g, button, {}, false, false);
    }
    // Rows 4 and 35 lie equally far from the top and bottom edges of the 40 rows. The normal state
    // is lighter at the top, and the pressed state reverses that.
    EXPECT_GT (brightness (4), brightness (35));

    {
        juce::Graphics g (image);
        theme().drawButtonBackground (g, button, {}, false, true);
    }
    EXPECT_LT (brightness (4), brightness (35));

    {
        juce::Graphics g (image);
        theme().drawButtonBackground (g, button, {}, true, false);
    }
    EXPECT_TRUE (isWhite (image.getPixelAt (30, 20)));
}

TEST (SnowWhiteTheme, ScrollBarThumbAndGripSizes)
{
    juce::ScrollBar bar (true);

    // The expected sizes follow from the width: the thumb is 3 narrower than the bar and the grip
    // 10 shorter than the thumb is wide. Width 22 gives 19 and 9; width 13 gives 10 and so no grip
    // at all.
    struct Case { int width; int thumbWidth; int gripLength; };
    const Case cases[] = { { 22, 19, 9 }, { 13, 10, 0 }, { 30, 27, 17 } };

    for (const auto& c : cases)
    {
        auto image = zor::test::clearImage (c.width, 200);
        {
            juce::Graphics g (image);
            // The thumb starts at 50 and is 60 long, so it covers rows 50 to 109.
            theme().drawScrollbar (g, bar, 0, 0, c.width, 200, true, 50, 60, false, false);
        }

        const auto track = image.getPixelAt (c.width - 1, 10);   // a row without the thumb
        // Halfway along the thumb, and clear of both groups of grooves (rows 56 to 63 and 96 to
        // 103), so only the thumb's own edges change the colour here.
        const int middle = 80;

        // The thumb spans columns 2 .. 2 + thumb width - 1.
        EXPECT_EQ (image.getPixelAt (1, middle), track) << c.width;
        EXPECT_NE (image.getPixelAt (2, middle), track) << c.width;
        EXPECT_NE (image.getPixelAt (1 + c.thumbWidth, middle), track) << c.width;
        EXPECT_EQ (image.getPixelAt (2 + c.thumbWidth, middle), track) << c.width;

        // Grooves: white at thumb start + 6, 9, 12 and end - 8, - 11, - 14, grip grey below.
        for (const int row : { 56, 59, 62, 102, 99, 96 })
        {
            // Counts over the whole row, so white outside the grip, on the track or the thumb's
            // edge, would fail too.
            int whiteCount = 0;
            for (int x = 0; x < c.width; ++x)
                whiteCount += isWhite (image.getPixelAt (x, row)) ? 1 : 0;

            EXPECT_EQ (whiteCount, c.gripLength) << c.width << " row " << row;

            if (c.gripLength > 0)
            {
                // The grip starts 5 columns inside the thumb and ends 5 before its other edge: for
                // width 22 it is columns 7 to 15 of a thumb on columns 2 to 20.
                EXPECT_TRUE (isWhite (image.getPixelAt (7, row)));
                EXPECT_TRUE (isWhite (image.getPixelAt (6 + c.gripLength, row)));
                EXPECT_EQ (image.getPixelAt (7, row + 1), SnowWhiteTheme::gripGrey);
            }
        }
    }

    // A horizontal bar: the same recipe along x.
    juce::ScrollBar horizontal (false);
    auto image = zor::test::clearImage (200, 22);
    {
        juce::Graphics g (image);
        theme().drawScrollbar (g, horizontal, 0, 0, 200, 22, false, 50, 60, false, false);
    }
    // The 22 wide case with the axes swapped: the first groove is at x = 56, runs from y = 7 to 15
    // and has its grey line at x = 57.
    EXPECT_TRUE (isWhite (image.getPixelAt (56, 7)));
    EXPECT_TRUE (isWhite (image.getPixelAt (56, 15)));
    EXPECT_FALSE (isWhite (image.getPixelAt (56, 16)));
    EXPECT_EQ (image.getPixelAt (57, 7), SnowWhiteTheme::gripGrey);
}

TEST (SnowWhiteTheme, TickedMenuItemShowsADotAndASeparatorIsTwoLines)
{
    const juce::Rectangle<int> area (0, 0, 200, 24);
    const auto draw = [&] (bool separator, bool ticked)
    {
        auto image = zor::test::clearImage (200, 24);
        juce::Graphics g (image);
        // The flags after the area are separator, active, highlighted, ticked and submenu, so
        // every item here is active and not highlighted.
        theme().drawPopupMenuItem (g, area, separator, true, false, ticked, false, separator ? "" : "Item", {}, nullptr, nullptr);
        return image;
    };

    // Icon area (4, 4, 21, 16): a dot of diameter 8 centred at (14.5, 12).
    const auto ticked = draw (false, true);
    EXPECT_EQ (ticked.getPixelAt (14, 12), SnowWhiteTheme::ink);
    // The dot reaches from x = 10.5 to 18.5 and from y = 8 to 16. This pixel and the next two lie
    // outside it but still inside the icon area, so a larger mark would be caught.
    EXPECT_EQ (ticked.getPixelAt (14, 6).getAlpha(), 0);
    EXPECT_EQ (ticked.getPixelAt (8, 12).getAlpha(), 0);
    EXPECT_EQ (ticked.getPixelAt (21, 12).getAlpha(), 0);

    const auto plain = draw (false, false);
    EXPECT_EQ (plain.getPixelAt (14, 12).getAlpha(), 0);

    const auto separator = draw (true, false);
    // The first line is on row 12, half of the height 24, in the full colour. The second, just
    // below, has 40% alpha, and the rows on either side stay empty.
    EXPECT_EQ (separator.getPixelAt (100, 12), SnowWhiteTheme::shade);
    EXPECT_NEAR (separator.getPixelAt (100, 13).getAlpha(), 102, 1);
    EXPECT_EQ (separator.getPixelAt (100, 11).getAlpha(), 0);
    EXPECT_EQ (separator.getPixelAt (100, 14).getAlpha(), 0);
}

TEST (SnowWhiteTheme, TransparentTextEditorGetsNothingPainted)
{
    juce::TextEditor editor ("name");
    editor.setLookAndFeel (&theme());
    editor.setSize (120, 24);

    // The theme's own colour (alpha 254): a sunken well.
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_GT (image.getPixelAt (60, 12).getAlpha(), 200);

    // A colour set on the editor overrides the theme's. The editor has no text and no focus, so
    // whatever showed up now would be background or outline.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (maxAlpha (image), 0);

    // Multi-line with a colour: the rounded fill in the background colour.
    editor.removeColour (juce::TextEditor::backgroundColourId);
    // With the override removed, the editor falls back to the theme's background colour.
    editor.setMultiLine (true);
    image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (60, 12), SnowWhiteTheme::background);

    editor.setLookAndFeel (nullptr);
}

TEST (SnowWhiteTheme, WindowButtonsAndTheirPlaces)
{
    // The theme hands over a new button that the caller must delete, hence the unique_ptr.
    std::unique_ptr<juce::Button> minimise (theme().createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> maximise (theme().createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    std::unique_ptr<juce::Button> close (theme().createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (minimise, nullptr);
    ASSERT_NE (maximise, nullptr);
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (minimise->getName(), "minimise");
    EXPECT_EQ (maximise->getName(), "maximise");
    EXPECT_EQ (close->getName(), "close");
    // The button types are the bit flags 1, 2 and 4. A combination such as 3, or an unknown bit
    // such as 8, gives no button.
    EXPECT_EQ (theme().createDocumentWindowButton (3), nullptr);
    EXPECT_EQ (theme().createDocumentWindowButton (8), nullptr);

    // Created without buttons of its own and not added to the desktop, so this test runs without a
    // display.
    juce::DocumentWindow window ("Audio Settings", SnowWhiteTheme::dialogGrey, 0, false);

    theme().positionDocumentWindowButtons (window, 0, 0, 300, 26, minimise.get(), maximise.get(), close.get(), false);
    // The 20 pixel buttons sit 3 from the top and bottom of the 26 high title bar. From the right,
    // close starts at 300 - 3 - 20 = 277 and the others follow without gaps, each 20 further left.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (277, 3, 20, 20));
    EXPECT_EQ (maximise->getBounds(), juce::Rectangle<int> (257, 3, 20, 20));
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (237, 3, 20, 20));

    theme().positionDocumentWindowButtons (window, 0, 0, 300, 26, minimise.get(), nullptr, close.get(), true);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (3, 3, 20, 20));
    // A missing maximise button leaves no hole: minimise comes directly after close, at 3 + 20 =
    // 23.
    EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (23, 3, 20, 20));

    // The toggled maximise button draws another symbol.
    maximise->setSize (26, 26);
    const auto normal = snapshotOf (*maximise);
    maximise->setToggleState (true, juce::dontSendNotification);
    const auto toggled = snapshotOf (*maximise);
    EXPECT_NE (normal.getPixelAt (8, 8), toggled.getPixelAt (8, 8));
}

TEST (SnowWhiteTheme, AlertWindowTakesTheLookOfItsComponent)
{
    // An AlertWindow puts itself on the desktop as it is constructed, so the check must come
    // before either window is made.
    if (! zor::test::hasDisplay())
        GTEST_SKIP() << "needs an X display";

    juce::LookAndFeel_V4 other;
    juce::Component owner;
    owner.setLookAndFeel (&other);

    std::unique_ptr<juce::AlertWindow> withOwner (theme().createAlertWindow ("Title", "Message", "OK", {}, {},
                                                                              juce::MessageBoxIconType::NoIcon, 1, &owner));
    std::unique_ptr<juce::AlertWindow> alone (theme().createAlertWindow ("Title", "Message", "OK", {}, {},
                                                                          juce::MessageBoxIconType::NoIcon, 1, nullptr));
    EXPECT_EQ (&withOwner->getLookAndFeel(), &other);
    // Only rules out the owner's look; which look a window without a component gets is left open.
    EXPECT_NE (&alone->getLookAndFeel(), &other);

    // The window that uses the other look goes first and then the owner lets go of it, so neither
    // refers to it any more when it is destroyed.
    withOwner.reset();
    owner.setLookAndFeel (nullptr);
}
