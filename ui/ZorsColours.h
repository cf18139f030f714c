#pragma once

#include <juce_graphics/juce_graphics.h>

/** The family palette shared by the look-and-feels, the top bar and the panel. */
struct ZorsColours
{
    /** Window, alert and menu backgrounds. */
    static inline const juce::Colour background { 0xFF000000 };
    /** Button, text field, check box and combo box surfaces; window borders; active title bar. */
    static inline const juce::Colour control { 0xFF282828 };
    /** Texts, icons, caret, tick, title text. */
    static inline const juce::Colour text { 0xFFBCBBB5 };
    /** Buttons that are on, selection and menu highlight, pressed combo box. */
    static inline const juce::Colour accent { 0xFFEB6046 };
    /** Text and icons drawn on the accent. */
    static inline const juce::Colour textOnAccent { 0xFF282828 };
    /** Disabled buttons and combo boxes, inactive title bar. */
    static inline const juce::Colour disabledFill { 0xFF161616 };
    /** Disabled texts and icons. */
    static inline const juce::Colour disabledText { 0xFF40403E };
};
