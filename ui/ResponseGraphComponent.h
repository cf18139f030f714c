#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZorsEditor;

/** The equaliser's magnitude response in dB over a logarithmic axis from 22 Hz to 20 kHz, with
    a tinted fill under the curve and a labelled grid. The curve and the frequency positions
    come from the model's own graph query; the component keeps the last curve it read and
    paints only from that copy. Message thread only. */
class ResponseGraphComponent : public juce::Component
{
public:
    enum ColourIds
    {
        curveColourId = 0x0FED0600,    ///< curve and fill while the effect is on
        curveOffColourId = 0x0FED0601  ///< curve and fill while it is off
    };

    explicit ResponseGraphComponent (ZorsEditor& editor);
    ~ResponseGraphComponent() override;

    /** Sets the ranges, grids and plot geometry from the current bounds, takes the label font
        and refreshes. Call it again after the bounds change. */
    void configure();

    /** Reads the curve and the power switch from the current setup, then repaints. */
    void refresh();

    void paint (juce::Graphics&) override;

    /** A grid label: "1k" for 1000, "+6" for 6 with the plus sign, "0" for 0. */
    static juce::String formatAxisValue (float value, bool withPlusSign);

    const juce::Array<float>& getCurve() const noexcept { return curve; }
    bool isPowerOn() const noexcept { return power; }

private:
    float levelToY_ (float level) const noexcept;
    int frequencyToX_ (float frequency, int plotWidth) const;

    ZorsEditor* editor;
    juce::Array<float> curve;
    juce::Array<float> fetched;   // the query's answer, taken over only when complete
    juce::Font font;
    float topLevel = 18.0f, bottomLevel = -18.0f;
    float plotTop = 0.0f, plotBottom = 0.0f;
    juce::Array<float> levelGrid, frequencyGrid;
    int marginTop = 8, marginLeft = 20, marginBottom = 18, marginRight = 8;
    bool power = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResponseGraphComponent)
};
