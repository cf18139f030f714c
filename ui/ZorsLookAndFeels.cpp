/*
 * Paints flat buttons, alerts, popup menus and combo boxes over JUCE's LookAndFeel_V2. The
 * constructors look up their typefaces and file palette colours under JUCE's colour ids, and most
 * drawing reads them back with findColour. Disabled buttons and the combo box surface take their
 * colours straight from ZorsColours. Button text is measured and painted with the same font from
 * getButtonTextFont, so widths and drawing agree. The alert, menu and combo looks are each one
 * shared static, built at the first getInstance call with the typefaces available then.
 */
#include "ui/ZorsLookAndFeels.h"

#include "framework/assets/StuffRepository.h"
#include "plugin-core/PluginResources.h"
#include "widgets/SnowWhiteTheme.h"

#include <cmath>

juce::Typeface::Ptr findZorsTypeface (const juce::String& name)
{
    // Resources, repository and face may each be missing; any gap falls through to the compiled-in
    // faces below.
    if (auto* resources = vq::PluginResources::getInstance())
        if (auto* repository = resources->getStuffRepository())
            if (auto face = repository->getTypeface (name))
                return face;

    // The default theme compiles in faces filed under the family's names.
    auto& theme = vq::SnowWhiteTheme::getInstance();
    if (name == vq::SnowWhiteTheme::regularTypefaceName)  return theme.getRegularTypeface();
    if (name == vq::SnowWhiteTheme::semiboldTypefaceName) return theme.getSemiboldTypeface();
    if (name == vq::SnowWhiteTheme::boldTypefaceName)     return theme.getBoldTypeface();
    // Any other name gives null, which makeZorsFont and getButtonTextFont both test for.
    return nullptr;
}

juce::Font makeZorsFont (const juce::Typeface::Ptr& typeface, float height)
{
    // The height is the font's full height, ascent and descent together, unlike the button text,
    // which is sized by its ascent alone.
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

//==============================================================================
ZorsButtonLookAndFeel::ZorsButtonLookAndFeel()
    : typeface (findZorsTypeface ("Myriad Pro Regular"))
{
    // These are defaults: drawing asks the button for its colours, so one set on a button itself
    // wins.
    setColour (juce::TextButton::buttonColourId, ZorsColours::control);
    setColour (juce::TextButton::buttonOnColourId, ZorsColours::accent);
    setColour (juce::TextButton::textColourOffId, ZorsColours::text);
    setColour (juce::TextButton::textColourOnId, ZorsColours::textOnAccent);
}

void ZorsButtonLookAndFeel::setIcon (const juce::Path& newIcon, const juce::PathStrokeType& stroke,
                                     const juce::Rectangle<float>& area, const juce::RectanglePlacement& placement)
{
    // Only stores the values; a button already on screen shows the new icon at its next paint. The
    // area is the box the icon was designed in, not the path's bounds, so blank space around the
    // outline is kept.
    icon = newIcon;
    iconStroke = stroke;
    iconArea = area;
    iconPlacement = placement;
}

bool ZorsButtonLookAndFeel::isOn (const juce::Button& button, bool down)
{
    // A toggling button held down keeps its old look until its state changes, because down is
    // ignored for it.
    return button.getClickingTogglesState() ? button.getToggleState() : down;
}

// The background colour and the highlight flag JUCE passes are ignored, so hovering changes
// nothing.
void ZorsButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool, bool down)
{
    const bool on = isOn (button, down);
    juce::Colour iconColour;

    if (button.isEnabled())
    {
        g.fillAll (button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId));
        iconColour = button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    }
    else
    {
        g.fillAll (ZorsColours::disabledFill);
        iconColour = ZorsColours::disabledText;
    }

    // Until setIcon is called the icon is empty and painting ends here. The test is written as a
    // negation so that a NaN size is refused too, as no fitting transform can be made from it.
    if (icon.isEmpty() || ! (iconArea.getWidth() > 0.0f && iconArea.getHeight() > 0.0f))
        return;

    // The text is painted later through the same Graphics, so the icon's transform must be undone
    // on return.
    juce::Graphics::ScopedSaveState saved (g);
    // The stroke is scaled with the outline: a 60 by 60 area fitted into a 30 by 30 button halves
    // a stroke of 4 to 2 pixels.
    g.addTransform (iconPlacement.getTransformToFit (iconArea, button.getLocalBounds().toFloat()));
    g.setColour (iconColour);
    g.strokePath (icon, iconStroke);
}

juce::Font ZorsButtonLookAndFeel::getButtonTextFont (int buttonHeight) const
{
    const float h = (float) buttonHeight * textHeightProportion;

    // The letters' ascent is h: the font's height is h over the typeface's ascent. Without a
    // usable typeface the default font at h stands in (nothing to divide by).
    if (typeface != nullptr)
    {
        // The ascent is a fraction of the font height. On a 40-pixel button at proportion 0.5, h
        // is 20; an ascent of 0.75 then gives a font height of about 26.7.
        const float ascent = typeface->getAscent();
        if (std::isfinite (ascent) && ascent > 0.0f)
            return juce::Font (typeface).withHeight (h / ascent);
    }
    return juce::Font (juce::jmax (0.0f, h));
}

void ZorsButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    if (button.isEnabled())
        g.setColour (button.findColour (isOn (button, down) ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    else
        g.setColour (ZorsColours::disabledText);

    // The same margin is left on all four sides: a height of 40 at proportion 0.5 gives h = 20 and
    // m = 10, so the text gets the width less 20. The widths are held at zero for buttons narrower
    // than their margins.
    const float height = (float) button.getHeight();
    const float h = height * textHeightProportion;
    const float m = (height - h) / 2.0f;

    g.setFont (getButtonTextFont (button.getHeight()));
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (m, m, juce::jmax (0.0f, (float) button.getWidth() - 2.0f * m),
                                        juce::jmax (0.0f, height - 2.0f * m)),
                juce::Justification::centred, true);
}

int ZorsButtonLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    // The margin must stay the same as the one in drawButtonText, or fitted buttons would cut
    // their text short with an ellipsis. At height 40 and proportion 0.5, a text 50.3 wide needs
    // 70.3, rounded up to 71, plus one spare pixel: 72.
    const float height = (float) buttonHeight;
    const float margin = (height - height * textHeightProportion) / 2.0f;
    const float text = getButtonTextFont (buttonHeight).getStringWidthFloat (button.getButtonText());
    return (int) std::ceil (text + 2.0f * margin) + 1;
}

//==============================================================================
ZorsAlertWindowLookAndFeel::ZorsAlertWindowLookAndFeel()
    : titleFont (makeZorsFont (findZorsTypeface ("Myriad Pro Semibold"), 20.0f)),
      messageFont (makeZorsFont (findZorsTypeface ("Myriad Pro Regular"), 18.0f))
{
    // The button colours are already set by the base constructor, since this look also draws the
    // alert's buttons.
    setColour (juce::AlertWindow::backgroundColourId, ZorsColours::background);
    // drawAlertBox still draws the outline, so giving this id a visible colour is enough to show
    // one.
    setColour (juce::AlertWindow::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::AlertWindow::textColourId, ZorsColours::text);
    setColour (juce::TextEditor::textColourId, ZorsColours::text);
    setColour (juce::TextEditor::backgroundColourId, ZorsColours::control);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightColourId, ZorsColours::accent);
    setColour (juce::TextEditor::highlightedTextColourId, ZorsColours::textOnAccent);
    setColour (juce::CaretComponent::caretColourId, ZorsColours::text);
}

juce::LookAndFeel* ZorsAlertWindowLookAndFeel::getInstance()
{
    // Built once and owned here; callers must not delete the pointer they get.
    static ZorsAlertWindowLookAndFeel instance;
    return &instance;
}

juce::AlertWindow* ZorsAlertWindowLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                                  const juce::String& button1, const juce::String& button2,
                                                                  const juce::String& button3,
                                                                  juce::MessageBoxIconType iconType, int numButtons,
                                                                  juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                            numButtons, associatedComponent);
    // Set on the window itself, and so inherited by its children, so that the alert keeps this
    // look whichever one is the default.
    window->setLookAndFeel (this);
    return window;
}

void ZorsAlertWindowLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                               const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    layout.draw (g, textArea.toFloat());
    // Drawn last, so a visible outline lies over the fill and the text.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight(), 1);
}

//==============================================================================
ZorsPopupMenuLookAndFeel::ZorsPopupMenuLookAndFeel()
    : menuFont (makeZorsFont (findZorsTypeface ("Myriad Pro Regular"), 18.0f))
{
    // The combo box look inherits these, so the menus it draws match.
    setColour (juce::PopupMenu::backgroundColourId, ZorsColours::background);
    setColour (juce::PopupMenu::textColourId, ZorsColours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, ZorsColours::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, ZorsColours::textOnAccent);
}

juce::LookAndFeel* ZorsPopupMenuLookAndFeel::getInstance()
{
    static ZorsPopupMenuLookAndFeel instance;
    return &instance;
}

void ZorsPopupMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void ZorsPopupMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isSeparator, bool isActive, bool isHighlighted,
                                                  bool isTicked, bool hasSubMenu, const juce::String& text,
                                                  const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                  const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (findColour (juce::PopupMenu::textColourId));
        // The line is one pixel high, inset by 5 at both ends and centred: in a row 10 high it
        // sits 4 below the top.
        g.fillRect (area.getX() + 5, area.getY() + (area.getHeight() - 1) / 2, area.getWidth() - 10, 1);
        return;
    }

    // An item's own colour replaces the normal text colour only; the highlight below overrides
    // both.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);
    // Reducing a row less than two pixels high or wide gives a negative size, so it is held at
    // zero.
    r.setSize (juce::jmax (0, r.getWidth()), juce::jmax (0, r.getHeight()));

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // Fading comes after the colour is chosen, so it applies to normal, custom and highlighted
    // colours alike.
    g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    const auto font = getPopupMenuFont();
    g.setFont (font);

    // The column is 5/4 of the row height. A row of 200 by 24 leaves r at 198 by 22, so the column
    // is 27 wide and the icon area 21 by 16.
    const int iconWidth = juce::jmin (r.getWidth(), (r.getHeight() * 5) / 4);
    const juce::Rectangle<int> iconArea (area.getX() + 4, area.getY() + 4, juce::jmax (0, iconWidth - 6),
                                         area.getHeight() < 9 ? 0 : area.getHeight() - 8);

    // The icon takes the tick's place: a ticked item with an icon shows no dot. The icon is drawn
    // at full opacity even when the item is inactive.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        // With the 21 by 16 area above, the dot is 9.6 across.
        const float d = 0.6f * (float) juce::jmin (iconArea.getWidth(), iconArea.getHeight());
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (iconArea.toFloat().getCentre()));
    }

    if (hasSubMenu)
    {
        const float a = 0.6f * font.getAscent();
        // Taking the strip out of r also ends the text before the arrow. With a font ascent of 15,
        // a is 9: the strip is 9 wide and the triangle 9 high and 5.4 wide.
        const auto strip = r.removeFromRight (juce::jmin (r.getWidth(), (int) a));
        const float x = (float) strip.getX();
        const float cy = (float) r.getY() + (float) r.getHeight() / 2.0f;
        juce::Path arrow;
        arrow.addTriangle (x, cy - a / 2.0f, x, cy + a / 2.0f, x + 0.6f * a, cy);
        g.fillPath (arrow);
    }

    // The icon column is skipped even when it is empty, so the texts of all rows of one height
    // line up. In the 200 by 24 row the text starts at 28 and is 168 wide.
    auto textArea = r.withLeft (juce::jmin (r.getRight(), r.getX() + iconWidth));
    textArea.setWidth (juce::jmax (0, textArea.getWidth() - 3));
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void ZorsPopupMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                          int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 30;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : 10;
        return;
    }

    const auto font = getPopupMenuFont();
    // At a font height of 18 this is 23.4, rounded up to 24, unless the standard height is larger.
    idealHeight = juce::jmax (standardMenuItemHeight, (int) std::ceil (font.getHeight() * 1.3f));
    // Must cover what drawPopupMenuItem takes from the row. At height 24 it adds 30 + 11 = 41,
    // while drawing uses 32 beside the text, leaving 9 towards a sub-menu arrow.
    idealWidth = font.getStringWidth (text) + (idealHeight * 5) / 4 + 11;
}

//==============================================================================
ZorsComboBoxLookAndFeel::ZorsComboBoxLookAndFeel()
{
    setColour (juce::ComboBox::textColourId, ZorsColours::text);
}

juce::LookAndFeel* ZorsComboBoxLookAndFeel::getInstance()
{
    static ZorsComboBoxLookAndFeel instance;
    return &instance;
}

void ZorsComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool isButtonDown, int buttonX,
                                            int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    // Disabled is tested before pressed, so a disabled box never shows the accent. The colours
    // come from the palette, not from the box.
    const auto fill = ! enabled ? ZorsColours::disabledFill : isButtonDown ? ZorsColours::accent : ZorsColours::control;
    const auto arrow = ! enabled ? ZorsColours::disabledText : isButtonDown ? ZorsColours::textOnAccent : ZorsColours::text;

    g.fillAll (fill);

    juce::Graphics::ScopedSaveState saved (g);
    // The chevron is designed in a 60 by 60 square and fitted, undistorted, into the button zone.
    // A zone of 30 by 24 scales it by 0.4, so its 22 units become 8.8 pixels and the 3.5 stroke
    // 1.4.
    g.addTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                        .getTransformToFit ({ 0.0f, 0.0f, 60.0f, 60.0f },
                                            juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat()));
    juce::Path chevron;
    chevron.startNewSubPath (19.0f, 20.0f);
    chevron.lineTo (30.0f, 40.0f);
    chevron.lineTo (41.0f, 20.0f);
    g.setColour (arrow);
    g.strokePath (chevron, juce::PathStrokeType (3.5f));
}
