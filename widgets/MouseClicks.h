#pragma once

// The click classification every component that offers a menu shares.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** The left button without ctrl. */
    bool isPlainLeftClick (const juce::MouseEvent& e) noexcept;

    /** The right button, or the left button with ctrl: the click that opens a menu.
        On Linux this differs from JUCE's own juce::ModifierKeys::isPopupMenu(), which counts the
        right button only: a ctrl + left click is a menu click for our components, not for JUCE's
        (juce::Slider and the like keep JUCE's rule for their own menus). */
    bool isPopupMenuClick (const juce::MouseEvent& e) noexcept;

    /** Whether the keys that give menus their extra items are held: Alt, or Shift, its second
        form for desktops whose window manager takes Alt with the mouse (openbox, xfwm and
        others move or resize a window on Alt with a button). */
    bool isOptionHeld (const juce::ModifierKeys& mods) noexcept;
}
