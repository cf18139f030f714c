#pragma once

// A stand-in for the top bar until the real one is merged: a plain strip of the bar's size.

#include <juce_gui_basics/juce_gui_basics.h>

class ZorsEditor;

/** The strip across the top of the editor (stand-in: it draws the background only). */
class ZorsToolbar : public juce::Component
{
public:
    explicit ZorsToolbar (ZorsEditor& editor);

    void paint (juce::Graphics&) override;

private:
    ZorsEditor& editor;
};
