#pragma once

// Synthesis of the program's 25 stored stereo impulse responses (rooms, plates, chambers and
// halls): early reflections, then a diffuse tail of decorrelated noise per channel whose low
// and high parts decay at their own rates. Only additions, multiplications and divisions of
// doubles and our own generator are used (no library transcendentals, no std distributions),
// so the samples are the same bits on every machine.

#include <cstdint>
#include <vector>

namespace irsynth
{
    inline constexpr int responseCount = 25;
    inline constexpr double sampleRate = 44100.0;

    enum class Kind { room, plate, chamber, hall };

    /** What one response is meant to be. */
    struct Design
    {
        int sampleCount;
        Kind kind;
        double lowDecay;        // seconds to fall 60 dB, low part of the tail
        double highDecay;       // the same for the high part
        double preDelay;        // seconds before the first reflection
        double reflectionSpan;  // seconds over which the early reflections arrive
        int reflections;        // per channel
        double buildUp;         // time constant of the tail's onset, seconds
        double split;           // one-pole coefficient that separates the low part
        double highLevel;       // level of the high part against the low part
    };

    const Design& designOf (int index);

    /** One synthesised response as fixed-point samples (2^21 = 1.0), left and right of equal
        parity, peaking at about 0.5. */
    struct Response
    {
        std::vector<std::int32_t> left, right;
        double scale = 1.0;     // the factor that brought the tail model to these samples
    };

    Response synthesise (int index);

    /** Expected power of the diffuse tail at sample n of a channel, before `scale` is applied
        (the early reflections excluded). */
    double expectedTailPower (int index, int n);

    /** Sample at which the early reflections are over. */
    int reflectionsEnd (int index);

    /** e^x for x <= 0 from basic arithmetic only. */
    double exactExp (double x);
}
