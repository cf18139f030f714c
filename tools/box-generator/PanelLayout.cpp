/*
 * Holds the fixed tables that place the knobs, sections and switches on the background, and the
 * arithmetic that turns a knob's frame or legend position into an angle. The number of steps or
 * frames in a knob's row sets its travel, and both frames and legends go through the same
 * position-to-angle mapping, so a pointer and its marks agree. The tables are built once, on the
 * first call of their getter, and handed out as const references that stay valid until the program
 * ends.
 */
#include "PanelLayout.h"

namespace zor::boxart
{
    namespace
    {
        constexpr float stepAngle = juce::MathConstants<float>::pi / 6.0f; // 30 degrees between steps
        constexpr float fullTravel = juce::MathConstants<float>::pi * 5.0f / 3.0f; // 300 degrees

        // The end value appears only if the steps land on it: 0 to 10 by 1 gives 11 legends. The
        // step must be positive, or the loop would not advance towards its end.
        std::vector<juce::String> numbers (int from, int to, int step, bool signs)
        {
            std::vector<juce::String> result;

            for (int v = from; v <= to; v += step)
                result.push_back ((signs && v > 0 ? "+" : "") + juce::String (v));

            return result;
        }
    }

    float KnobSpec::getSpan() const
    {
        // The presence of step legends decides this, not the knob's style.
        if (! isStepped())
            return fullTravel;

        // N steps have N - 1 gaps: 5 steps turn through 120 degrees, 11 reach exactly 300, and
        // more than 11 are squeezed into the 300.
        return juce::jmin (fullTravel, stepAngle * (float) (steps.size() - 1));
    }

    float KnobSpec::getAngleAt (float position) const
    {
        // The travel is centred on 12 o'clock, so with a 120 degree span position 0 gives -60
        // degrees, 0.5 gives 0 and 1 gives +60. The position is not clamped.
        return -0.5f * getSpan() + position * getSpan();
    }

    float KnobSpec::getAngle (int frame) const
    {
        const int n = getNumFrames();
        // A single frame would divide by zero, so it rests at mid-travel. With 33 frames, frame 16
        // gives 16 / 32 = 0.5, which points straight up.
        return getAngleAt (n > 1 ? (float) frame / (float) (n - 1) : 0.5f);
    }

    const std::vector<KnobSpec>& getKnobs()
    {
        using S = KnobStyle;
        const auto zeroToTen = numbers (0, 10, 1, false);
        const auto level15 = std::vector<juce::String> { "-15", "-10", "-5", "0", "+5", "+10", "+15" };
        const auto level12 = std::vector<juce::String> { "-12", "-6", "0", "+6", "+12" };

        // Rows are filled by position, so they must follow the field order of KnobSpec. The boxes
        // are larger than the knobs and overlap: the first two in the mid row start 112 pixels
        // apart but are 175 wide. Tick counts include both ends, so 31 ticks over -15 to +15 fall
        // one unit apart. The clip knob's 14 ticks leave 13 gaps, which puts its 0 at 12/13 and
        // OFF one gap later.
        static const std::vector<KnobSpec> knobs {
            { "in_level", { 190, 35, 175, 125 }, false, S::round, {}, level15, 31, "INPUT" },
            { "out_level", { 635, 35, 175, 125 }, false, S::round, {}, level15, 31, "OUTPUT" },
            { "mid_peak1_freq", { 140, 212, 175, 125 }, false, S::chickenHead, { "200", "300", "500", "700", "1000" }, {}, 0, "PEAK Hz" },
            { "mid_peak1_boost", { 252, 212, 175, 125 }, false, S::round, {}, zeroToTen, 21, "BOOST" },
            { "mid_dip_freq", { 355, 212, 175, 125 }, false, S::chickenHead,
              { "200", "300", "500", "700", "1k", "1.5k", "2k", "3k", "4k", "5k", "7k" }, {}, 0, "DIP Hz" },
            { "mid_dip_atten", { 470, 212, 175, 125 }, false, S::round, {}, zeroToTen, 21, "ATTEN" },
            { "mid_peak2_freq", { 572, 212, 175, 125 }, false, S::chickenHead, { "1.5k", "2k", "3k", "4k", "5k" }, {}, 0, "PEAK Hz" },
            { "mid_peak2_boost", { 693, 212, 175, 125 }, false, S::round, {}, zeroToTen, 21, "BOOST" },
            { "tvx_low_boost", { 138, 362, 175, 125 }, false, S::round, {}, zeroToTen, 21, "BOOST" },
            { "tvx_low_atten", { 249, 362, 175, 125 }, false, S::round, {}, zeroToTen, 21, "ATTEN" },
            { "tvx_high_boost", { 360, 362, 175, 125 }, false, S::round, {}, zeroToTen, 21, "BOOST" },
            { "tvx_high_atten", { 472, 362, 175, 125 }, false, S::round, {}, zeroToTen, 21, "ATTEN" },
            { "tvx_atten_sel", { 515, 475, 175, 125 }, false, S::chickenHead, { "5k", "10k", "20k" }, {}, 0, "ATTEN SEL" },
            { "high_cut", { 685, 362, 175, 125 }, false, S::chickenHead,
              { "1.5k", "2k", "3k", "4k", "5k", "6k", "8k", "10k", "12k", "15k", "OFF" }, {}, 0, "HIGH CUT" },
            { "tvx_low_freq", { 203, 475, 175, 125 }, false, S::chickenHead, { "20", "30", "60", "100" }, {}, 0, "LOW Hz" },
            { "tvx_bandwidth", { 310, 475, 175, 125 }, false, S::round, {}, zeroToTen, 21, "BANDWIDTH" },
            { "tvx_high_freq", { 420, 475, 175, 125 }, false, S::chickenHead, { "3k", "4k", "5k", "8k", "10k", "12k", "16k" }, {}, 0, "HIGH Hz" },
            { "low_cut", { 684, 475, 175, 125 }, false, S::chickenHead,
              { "OFF", "50", "80", "100", "150", "250", "500", "750", "1k", "1.5k", "2k" }, {}, 0, "LOW CUT" },
            { "mid_level", { 84, 236, 110, 65 }, true, S::round, {}, level12, 9, "LEVEL" },
            { "tvx_level", { 89, 450, 110, 65 }, true, S::round, {}, level12, 9, "LEVEL" },
            { "clip_level", { 783, 90, 110, 65 }, true, S::round, {}, { "-12", "-6", "0", "OFF" }, 14, "CLIP",
              { 0.0f, 6.0f / 13.0f, 12.0f / 13.0f, 1.0f } },
        };
        return knobs;
    }

    const std::vector<SectionSpec>& getSections()
    {
        // Frames are x, y, width, height and leave 8 pixel gaps: the first ends at y 344 and the
        // next two start at 352.
        static const std::vector<SectionSpec> sections {
            { { 38.0f, 198.0f, 844.0f, 146.0f }, "MID RANGE" },
            { { 38.0f, 352.0f, 606.0f, 244.0f }, "PROGRAM EQUALISER" },
            { { 652.0f, 352.0f, 230.0f, 244.0f }, "FILTERS" },
        };
        return sections;
    }

    const std::vector<SwitchSpec>& getSwitches()
    {
        // Each light has a box of its own above its switch: the first light ends at y 267, its
        // switch starts at 273.
        static const std::vector<SwitchSpec> switches {
            { "mid_power", { 57, 273, 90, 60 }, "mid_power_led", { 48, 207, 90, 60 }, "MID" },
            { "tvx_power", { 57, 487, 90, 60 }, "tvx_power_led", { 48, 419, 90, 60 }, "EQ" },
            { "hpf_lpf_power", { 652, 487, 90, 60 }, "hpf_lpf_power_led", { 645, 419, 90, 60 }, "FILTERS" },
        };
        return switches;
    }
}
