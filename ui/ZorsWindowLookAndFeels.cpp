/*
 * Draws the frame, title bar and close button of document windows, and the check boxes. Each of
 * the two look-and-feels prepares its font and shape once in its constructor and reuses them
 * whenever it paints, and getInstance hands out one shared object of each. In the window's title
 * bar, the close button's position is set first and the title then takes the room the buttons
 * leave. For check boxes, the box and the text area are computed from the same size, so painting
 * and width measurement agree.
 */
#include "ui/ZorsLookAndFeels.h"

ZorsDocumentWindowLookAndFeel::ZorsDocumentWindowLookAndFeel()
    : titleFont (makeZorsFont (findZorsTypeface ("Myriad Pro Regular"), 20.0f))
{
    // Two diagonals run from 8 to 32 inside a 40 by 40 area, which leaves a margin of 8 on every
    // side. The area is passed along with the path so that this margin is part of the icon.
    juce::Path cross;
    cross.startNewSubPath (8.0f, 8.0f);
    cross.lineTo (32.0f, 32.0f);
    cross.startNewSubPath (32.0f, 8.0f);
    cross.lineTo (8.0f, 32.0f);
    closeButtonLookAndFeel.setIcon (cross, juce::PathStrokeType (3.5f), { 0.0f, 0.0f, 40.0f, 40.0f },
                                    juce::RectanglePlacement::centred);
}

juce::LookAndFeel* ZorsDocumentWindowLookAndFeel::getInstance()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static ZorsDocumentWindowLookAndFeel instance;
    return &instance;
}

void ZorsDocumentWindowLookAndFeel::fillResizableWindowBackground (juce::Graphics& g, int, int,
                                                                   const juce::BorderSize<int>&,
                                                                   juce::ResizableWindow& window)
{
    g.fillAll (window.getBackgroundColour());
}

void ZorsDocumentWindowLookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int w, int h,
                                                               const juce::BorderSize<int>& border,
                                                               juce::ResizableWindow&)
{
    g.setColour (ZorsColours::control);
    // Each edge is cut to what is left of the window, so a frame thicker than the window gives no
    // negative sizes. With a height of 10, a top of 8 and a bottom of 5, t is 8, b is 2 and middle
    // is 0.
    const int t = juce::jmin (h, border.getTop());
    const int b = juce::jmax (0, juce::jmin (h - t, border.getBottom()));
    const int l = juce::jmin (w, border.getLeft());
    const int r = juce::jmax (0, juce::jmin (w - l, border.getRight()));
    const int middle = juce::jmax (0, h - t - b);

    g.fillRect (0, 0, w, t);
    g.fillRect (0, h - b, w, b);
    // The side strips cover only the height between top and bottom, so the corners are painted
    // once.
    g.fillRect (0, t, l, middle);
    g.fillRect (w - r, t, r, middle);
}

void ZorsDocumentWindowLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g,
                                                                int w, int h, int, int, const juce::Image*, bool)
{
    const auto colour = window.isActiveWindow() ? ZorsColours::control : ZorsColours::disabledFill;

    // The title starts as the whole bar and loses the room of each button in turn.
    juce::Rectangle<int> title (0, 0, w, h);
    const int leftBorder = window.getBorderThickness().getLeft();

    for (auto* button : { window.getCloseButton(), window.getMinimiseButton(), window.getMaximiseButton() })
    {
        if (button == nullptr)
            continue;

        // Button bounds are relative to the window, while the title bar is painted from its own
        // origin, so the left border is taken off.
        const auto bounds = button->getBounds().translated (-leftBorder, 0);
        // The button's side follows from its centre against that of the title still left. In a bar
        // 400 wide, a button from 370 to 398 has its centre at 384, beyond 200, so the title now
        // ends at 370. The limits keep the title's width from going below zero.
        if (bounds.getCentreX() < title.getCentreX())
            title.setLeft (juce::jmin (title.getRight(), bounds.getRight()));
        else
            title.setRight (juce::jmax (title.getX(), bounds.getX()));
    }

    g.setColour (colour);
    g.fillRect (title.getX() + titleInset, titleInset, juce::jmax (0, title.getWidth() - 2 * titleInset),
                juce::jmax (0, h - 2 * titleInset));

    g.setColour (ZorsColours::text);
    g.setFont (titleFont);
    g.drawText (window.getName(), title, juce::Justification::centred, true);
}

juce::Button* ZorsDocumentWindowLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Null means that the window gets no such button, so minimise and maximise are left out. The
    // title bar code skips null buttons for this reason.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    auto* button = new juce::TextButton ("closeButton", {});
    // A JUCE button starts with its name as its text, so the text has to be cleared or it would
    // show along with the cross. The window takes ownership of the button.
    button->setButtonText ({});
    // The button keeps only a pointer to this member, so this object must outlive it.
    button->setLookAndFeel (&closeButtonLookAndFeel);
    return button;
}

void ZorsDocumentWindowLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                                   int titleBarW, int titleBarH, juce::Button*,
                                                                   juce::Button*, juce::Button* closeButton,
                                                                   bool positionTitleBarButtonsOnLeft)
{
    if (closeButton == nullptr)
        return;

    // A margin of 2 is kept all round, and the button is square unless the bar is narrower than it
    // is high. For a bar of 200 by 30 at the origin, slot is 26 and x is 172 on the right, so the
    // button ends at 198.
    const int height = juce::jmax (0, titleBarH - 4);
    const int width = juce::jmax (0, titleBarW - 4);
    const int slot = juce::jmin (width, height);
    const int x = positionTitleBarButtonsOnLeft ? titleBarX + 2 : titleBarX + 2 + width - slot;
    closeButton->setBounds (x, titleBarY + 2, slot, height);
}

//==============================================================================
ZorsCheckBoxLookAndFeel::ZorsCheckBoxLookAndFeel()
    : font (makeZorsFont (findZorsTypeface ("Myriad Pro Regular"), 18.0f))
{
    // Only the proportions of this tick matter, because painting scales it to the box.
    juce::Path line;
    line.startNewSubPath (0.0f, 0.0f);
    line.lineTo (0.5f, 0.5f);
    line.lineTo (1.5f, -0.5f);
    juce::PathStrokeType (0.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (tick, line);

    setColour (juce::TextButton::buttonColourId, ZorsColours::control);
    setColour (juce::TextButton::textColourOffId, ZorsColours::text);
    setColour (juce::ToggleButton::tickColourId, ZorsColours::text);
}

juce::LookAndFeel* ZorsCheckBoxLookAndFeel::getInstance()
{
    static ZorsCheckBoxLookAndFeel instance;
    return &instance;
}

juce::Rectangle<int> ZorsCheckBoxLookAndFeel::getBoxArea (int width, int height) const
{
    // The side is the font height plus one, limited by the button's height. With a font height of
    // 18 in a button 24 high, s is 19 and the box starts at y 2. In a button narrower than s the
    // box keeps its size and is centred, so it overhangs on both sides.
    const int s = juce::jmin ((int) font.getHeight() + 1, height);
    const int bw = juce::jmin (s, width);
    return { (bw - s) / 2, (height - s) / 2, s, s };
}

juce::Rectangle<int> ZorsCheckBoxLookAndFeel::getTextArea (int width, int height) const
{
    // These two values must match getBoxArea, or the text would run into the box. With s at 19 and
    // a width of 100, the gap is 6 and the text starts at 25. When the box takes up the whole
    // width, gap and text width are both 0.
    const int s = juce::jmin ((int) font.getHeight() + 1, height);
    const int bw = juce::jmin (s, width);
    const int gap = juce::jmin (width - bw, s / 3);
    return { bw + gap, 0, width - bw - gap, height };
}

int ZorsCheckBoxLookAndFeel::getWidthToFitText (const juce::String& text, int height) const
{
    // The text area starts after the box and its gap, whatever the width.
    const int start = getTextArea (10000, height).getX();
    // Rounding up and adding one pixel keeps drawText from shortening a text that just fits.
    return start + (int) std::ceil (font.getStringWidthFloat (text)) + 1;
}

void ZorsCheckBoxLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto box = getBoxArea (button.getWidth(), button.getHeight());
    g.setColour (button.findColour (juce::TextButton::buttonColourId));
    g.fillRect (box);

    // The tick is inset by 2 on each side, so a box of 4 or less has no room for it.
    if (button.getToggleState() && box.getWidth() > 4)
    {
        const auto inner = box.toFloat().reduced (2.0f);
        const juce::Rectangle<float> target (inner.getX(), inner.getY(), juce::jmax (0.0f, inner.getWidth()),
                                             juce::jmax (0.0f, inner.getHeight()));
        g.setColour (button.findColour (juce::ToggleButton::tickColourId));
        g.fillPath (tick, tick.getTransformToScaleToFit (target, true, juce::Justification::centred));
    }

    // The text colour is looked up under the TextButton id, so a button that wants its own must
    // set that id, not the one of ToggleButton.
    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.setFont (font);
    g.drawText (button.getButtonText(), getTextArea (button.getWidth(), button.getHeight()),
                juce::Justification::centredLeft, true);
}
