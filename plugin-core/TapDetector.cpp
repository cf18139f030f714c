/*
 * Keeps the latest tap times in one list under the array's own lock and derives the tempo from its
 * span, so the first and last tap decide the result.
 */
#include "plugin-core/TapDetector.h"

namespace vq
{
    void TapDetector::tap()
    {
        tapAt (juce::Time::currentTimeMillis());
    }

    void TapDetector::tapAt (juce::int64 now)
    {
        const juce::ScopedLock sl (tapTimes.getLock());

        if (! tapTimes.isEmpty() && now - tapTimes.getLast() > resetAfterMs)
            tapTimes.clearQuick();

        tapTimes.add (now);

        if (tapTimes.size() > numTaps)
            tapTimes.removeRange (0, tapTimes.size() - numTaps);
    }

    int TapDetector::getNumTaps() const
    {
        return tapTimes.size();
    }

    float TapDetector::getPeriodSeconds() const
    {
        const juce::ScopedLock sl (tapTimes.getLock());

        if (tapTimes.size() != numTaps)
            return 0.0f;

        const auto span = (float) (tapTimes.getLast() - tapTimes.getFirst());
        return span / (float) (tapTimes.size() - 1) / 1000.0f;
    }

    float TapDetector::getFrequency() const
    {
        const juce::ScopedLock sl (tapTimes.getLock());

        if (tapTimes.size() != numTaps)
            return 0.0f;

        const auto span = (float) (tapTimes.getLast() - tapTimes.getFirst());
        // Taps at 0, 500 and 1000 ms span 1000 ms, which gives 2 * 1000 / 1000 = 2 taps per
        // second. Equal tap times give 0 instead of a division by zero.
        return span > 0.0f ? (float) ((tapTimes.size() - 1) * 1000) / span : 0.0f;
    }
}
