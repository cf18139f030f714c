#pragma once

// Labels built from a style record.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** How a label looks and behaves. */
struct LabelStyle
{
    int justification = juce::Justification::centredLeft;
    juce::Font font;
    float minimumHorizontalScale = 1.0f;
    bool interceptsMouseClicks = false;          ///< for the label and its children alike
    juce::BorderSize<int> border { 0 };
    std::map<int, juce::Colour> colours;
    juce::LookAndFeel* lookAndFeel = nullptr;    ///< not owned; null inherits
};

namespace vq
{
    /** A new label (owned by the caller) with that component name, empty text and the style. */
    juce::Label* createStyledLabel (const juce::String& name, const LabelStyle& style);
}
