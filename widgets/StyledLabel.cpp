/*
 * Builds a label by applying a style record to it once; later changes to the record do not reach
 * the label.
 */
#include "StyledLabel.h"

namespace vq
{
    juce::Label* createStyledLabel (const juce::String& name, const LabelStyle& style)
    {
        auto* label = new juce::Label (name, {});
        label->setJustificationType (juce::Justification (style.justification));
        label->setInterceptsMouseClicks (style.interceptsMouseClicks, style.interceptsMouseClicks);
        label->setFont (style.font);
        label->setBorderSize (style.border);
        label->setMinimumHorizontalScale (style.minimumHorizontalScale);

        for (const auto& [id, colour] : style.colours)
            label->setColour (id, colour);

        // Only the pointer is handed over, so the look-and-feel must outlive its use by the label.
        if (style.lookAndFeel != nullptr)
            label->setLookAndFeel (style.lookAndFeel);

        return label;
    }
}
