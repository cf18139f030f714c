/*
 * Declares the theme that the windows share: its palette, its typefaces and fonts, and the JUCE
 * drawing hooks it replaces. JUCE calls the overrides while components paint or lay themselves
 * out; they take state from the component and colours and fonts from here. The palette and the two
 * static painters need no instance, so other drawing code can match the look without holding a
 * theme. Hooks that are not overridden keep the behaviour of LookAndFeel_V2.
 */
#pragma once

// The look of the framework's own windows: dialogs, the audio settings window, notices.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** A light theme: warm off-white surfaces with soft vertical gradients, dark text with an
        engraved white shadow, a red accent, and three typefaces compiled into the program.
        One process-wide instance (getInstance) serves every window that uses it. */
    class SnowWhiteTheme : public juce::LookAndFeel_V2
    {
    public:
        /** The palette. */
        static inline const juce::Colour background { 0xfff1f0ed };
        // The darker partner of background: it ends the vertical gradients and, at varying alpha,
        // makes up the scroll bar's track and thumb.
        static inline const juce::Colour shade { 0xffdedddb };
        // Text, arrows and title-bar symbols, mostly over a white copy set slightly lower.
        static inline const juce::Colour ink { 0xff413b33 };
        // Marks selection and state: ticks, progress, highlighted menu rows, selected text and
        // links.
        static inline const juce::Colour accent { 0xffc1272d };
        static inline const juce::Colour dialogGrey { 0xff5a5a5a };
        // A darker red drawn one pixel below the tick, which gives it depth on the white well.
        static inline const juce::Colour tickShadow { 0xff73171b };
        // The dark half of each groove on the scroll bar's thumb; the other half is white.
        static inline const juce::Colour gripGrey { 0xffc9c8c6 };

        /** The typeface names, as the fonts report them. */
        static inline const char* const regularTypefaceName = "Myriad Pro Regular";
        static inline const char* const semiboldTypefaceName = "Myriad Pro Semibold";
        static inline const char* const boldTypefaceName = "Myriad Pro Bold";

        /** The process-wide theme, built on first use and kept until the process ends. */
        static SnowWhiteTheme& getInstance();

        // Decodes all three typefaces, so constructing another theme repeats that work and holds
        // its own set; getInstance avoids this.
        SnowWhiteTheme();
        ~SnowWhiteTheme() override;

        // The pointer is reference-counted, so a caller's copy keeps the typeface alive by itself.
        juce::Typeface::Ptr getRegularTypeface() const   { return regularTypeface; }
        juce::Typeface::Ptr getSemiboldTypeface() const  { return semiboldTypeface; }
        juce::Typeface::Ptr getBoldTypeface() const      { return boldTypeface; }
        /** Window title bars; the new-version notice's message text. */
        juce::Font getTitleFont() const                  { return titleFont; }
        // In unit-square coordinates: scale it to the wanted size before filling. The reference is
        // valid only as long as the theme.
        const juce::Path& getTickShape() const noexcept  { return tickShape; }

        // Scroll bars
        int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
        int getDefaultScrollbarWidth() override;
        // Derived from the bar's thickness rather than fixed, so the buttons follow when a bar is
        // made wider.
        int getScrollbarButtonSize (juce::ScrollBar&) override;
        // thumbStartPosition and thumbSize are measured along the bar, in y for a vertical bar and
        // in x for a horizontal one.
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
        // buttonDirection counts clockwise quarter turns from up: 0 up, 1 right, 2 down, 3 left.
        void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                                  bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;

        // Buttons
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        // The same font for every button, whatever its height.
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        // Also used by drawToggleButton, so a change here alters both.
        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // Alert windows
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                              juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent) override;
        void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;

        // Text editors
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        // Draws nothing; fillTextEditorBackground includes the border.
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

        // Popup menus
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
        juce::Font getPopupMenuFont() override;

        // Combo boxes
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;

        // Windows
        void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
        // Draws nothing, so windows with this theme show no border of their own.
        void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
        void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW,
                                         const juce::Image* icon, bool drawTitleTextOnLeft) override;
        // Returns a new button which the caller must take over, or null for an unknown type.
        juce::Button* createDocumentWindowButton (int buttonType) override;
        // Any of the three buttons may be null; the others close up.
        void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                            juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                            bool positionTitleBarButtonsOnLeft) override;

        // Call-out boxes
        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image& cachedImage) override;

        /** A bevelled panel over the rectangle (the look of buttons). */
        static void drawBevelledPanel (juce::Graphics&, juce::Rectangle<int> area, bool enabled, bool pressed, bool highlighted);
        /** A sunken well over the rectangle (the look of single-line fields and tick boxes). */
        static void drawSunkenWell (juce::Graphics&, juce::Rectangle<float> area, float enabledFactor);

    private:
        juce::Typeface::Ptr regularTypeface, semiboldTypeface, boldTypeface;
        // Built once in the constructor. The getters return copies, so a caller can change the
        // height of its font without affecting the theme.
        juce::Font menuFont, titleFont, buttonFont, comboFont, alertFont;
        juce::Path tickShape;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnowWhiteTheme)
    };
}
