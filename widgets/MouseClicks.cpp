/*
 * Stateless tests on modifier flags: ctrl moves a left press from one click test to the other,
 * while both buttons without ctrl pass both.
 */
#include "MouseClicks.h"

namespace vq
{
    bool isPlainLeftClick (const juce::MouseEvent& e) noexcept
    {
        return e.mods.isLeftButtonDown() && ! e.mods.isCtrlDown();
    }

    bool isPopupMenuClick (const juce::MouseEvent& e) noexcept
    {
        return e.mods.isRightButtonDown() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown());
    }

    bool isOptionHeld (const juce::ModifierKeys& mods) noexcept
    {
        return mods.isAltDown() || mods.isShiftDown();
    }
}
