#include "ui/ZorsToolbar.h"

#include "ui/ZorsColours.h"
#include "ui/ZorsEditor.h"

ZorsToolbar::ZorsToolbar (ZorsEditor& e) : editor (e)
{
    juce::ignoreUnused (editor);
}

void ZorsToolbar::paint (juce::Graphics& g)
{
    g.fillAll (ZorsColours::background);
}
