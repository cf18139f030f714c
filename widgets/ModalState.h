#pragma once

// Tagging dialog windows with a modal id, and ending modal states.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
    /** The window property naming which modal dialog a window is ("vq_modalId"). */
    extern const juce::Identifier modalIdProperty;

    /** Stores the id in the window's properties under "vq_modalId". */
    void setModalId (juce::Component& window, int id);

    /** Ends the modal state of the topmost modal component, if any, with the result. */
    void exitCurrentModalState (int result);

    /** Ends every modal state, the topmost first, with the result. */
    void exitAllModalStates (int result);
}
