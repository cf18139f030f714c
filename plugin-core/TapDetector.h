#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
    /** Turns taps on a tap-tempo control into a tap frequency and period, from the last three
        taps; a pause of more than three seconds starts a new sequence. Safe to use from any
        thread. */
    class TapDetector
    {
    public:
        TapDetector() = default;

        /** Records a tap now. */
        void tap();

        /** Records a tap at a given time in milliseconds (the clock of tap()). */
        void tapAt (juce::int64 timeMs);

        /** The number of tap times held. */
        int getNumTaps() const;

        /** The mean interval of the held taps in seconds; 0 until a full set of taps is held. */
        float getPeriodSeconds() const;

        /** Taps per second (the tempo in BPM is 60 times this); 0 until a full set is held. */
        float getFrequency() const;

    private:
        int numTaps = 3;
        int resetAfterMs = 3000;
        juce::Array<juce::int64, juce::CriticalSection> tapTimes;
    };
}
