#pragma once

// The family's dark look: flat buttons, alerts, popup menus, combo boxes, document windows and
// check boxes over JUCE's LookAndFeel_V2, in the ZorsColours palette.

#include "ui/ZorsColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Flat buttons: a filled surface, an optional stroked icon and text whose letters' ascent is
    a fixed proportion of the button height. One instance per button or group of buttons. */
class ZorsButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ZorsButtonLookAndFeel();

    /** The outline stroked over the background, fitted from iconArea into the button. */
    void setIcon (const juce::Path& icon, const juce::PathStrokeType& stroke,
                  const juce::Rectangle<float>& iconArea, const juce::RectanglePlacement& placement);

    /** Ascent of the button text as a proportion of the button height (0.5 at first). */
    void setTextHeightProportion (float proportion) noexcept { textHeightProportion = proportion; }

    /** The typeface of the button text; null draws the default font. */
    void setTypeface (juce::Typeface::Ptr face) { typeface = std::move (face); }
    juce::Typeface::Ptr getTypeface() const { return typeface; }

    /** The font drawButtonText uses on a button of that height. */
    juce::Font getButtonTextFont (int buttonHeight) const;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    /** The font drawButtonText uses, so that JUCE sizes buttons (an alert's) for the text drawn. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override { return getButtonTextFont (buttonHeight); }
    /** The text's width in that font and the margins drawButtonText leaves on both sides. */
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;

    /** Whether a button counts as on: toggled on when it toggles on click, pressed otherwise. */
    static bool isOn (const juce::Button& button, bool down);

private:
    juce::Path icon;
    juce::PathStrokeType iconStroke { 1.0f };
    juce::Rectangle<float> iconArea;
    juce::RectanglePlacement iconPlacement { juce::RectanglePlacement::centred };
    float textHeightProportion = 0.5f;
    juce::Typeface::Ptr typeface;
};

/** Alerts: black, without icon or visible outline, with the family's fonts and text fields. */
class ZorsAlertWindowLookAndFeel : public ZorsButtonLookAndFeel
{
public:
    ZorsAlertWindowLookAndFeel();
    static juce::LookAndFeel* getInstance();

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override { return titleFont; }
    juce::Font getAlertWindowMessageFont() override { return messageFont; }

private:
    juce::Font titleFont, messageFont;
};

/** Popup menus: flat black, accent highlight, 18-pixel items at least 24 pixels high. */
class ZorsPopupMenuLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ZorsPopupMenuLookAndFeel();
    static juce::LookAndFeel* getInstance();

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override { return menuFont; }
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

private:
    juce::Font menuFont;
};

/** Combo boxes: a flat surface with a chevron, showing their text in the menu font. */
class ZorsComboBoxLookAndFeel : public ZorsPopupMenuLookAndFeel
{
public:
    ZorsComboBoxLookAndFeel();
    static juce::LookAndFeel* getInstance();

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override { return getPopupMenuFont(); }
};

/** Document windows: a thin control-coloured border, a flat title bar and a cross close button
    in a square slot at its right end; no minimise or maximise buttons. */
class ZorsDocumentWindowLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ZorsDocumentWindowLookAndFeel();
    static juce::LookAndFeel* getInstance();

    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                        juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                    juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

private:
    int titleInset = 2;
    juce::Font titleFont;
    ZorsButtonLookAndFeel closeButtonLookAndFeel;
};

/** Check boxes: a square box as high as the font, a stroked tick and the text beside it. */
class ZorsCheckBoxLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ZorsCheckBoxLookAndFeel();
    static juce::LookAndFeel* getInstance();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    /** The box drawn on a toggle button of that size, in its local coordinates. */
    juce::Rectangle<int> getBoxArea (int width, int height) const;
    /** The text area on a toggle button of that size. */
    juce::Rectangle<int> getTextArea (int width, int height) const;
    /** The width a toggle button of that height needs to show the whole text. */
    int getWidthToFitText (const juce::String& text, int height) const;

private:
    juce::Font font;
    juce::Path tick;
};

/** The family typefaces by name: the skin archive's, else the copy compiled into the program
    under the same name; null when neither has it. */
juce::Typeface::Ptr findZorsTypeface (const juce::String& name);

/** A font on the typeface at that height; the default font at that height without one. */
juce::Font makeZorsFont (const juce::Typeface::Ptr& typeface, float height);
