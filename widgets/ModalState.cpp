/*
 * Finds modal components through JUCE's modal stack, where index 0 is the topmost, so no list of
 * open windows is kept here.
 */
#include "ModalState.h"

namespace vq
{
    const juce::Identifier modalIdProperty ("vq_modalId");

    void setModalId (juce::Component& window, int id)
    {
        window.getProperties().set (modalIdProperty, juce::var (id));
    }

    void exitCurrentModalState (int result)
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent (0))
            modal->exitModalState (result);
    }

    void exitAllModalStates (int result)
    {
        // Index 0 is read afresh each pass, since ending one modal state uncovers the next.
        while (auto* modal = juce::Component::getCurrentlyModalComponent (0))
        {
            modal->exitModalState (result);

            // Off the message thread the exit is only posted: stop rather than spin.
            if (juce::Component::getCurrentlyModalComponent (0) == modal)
                break;
        }
    }
}
