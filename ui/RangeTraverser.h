#pragma once

// Stepping a position through one range, or through ranges nested in an outer range, with
// wrap-around and an acceptance test: how the top bar walks presets bank by bank.

#include <juce_core/juce_core.h>

#include <functional>

namespace trel
{
    template <typename Outer = void>
    class RangeTraverser;

    /** One level: a position in a half-open range that the provider gives afresh on every step.
        With wrap, a step that leaves the range continues from the other end and may come back
        to where it started. */
    template <>
    class RangeTraverser<void>
    {
    public:
        using Provider = std::function<juce::Range<int>()>;
        using Acceptance = std::function<bool (int position)>;

        RangeTraverser (Provider rangeProvider, bool shouldWrap)
            : provider (std::move (rangeProvider)), wraps (shouldWrap) {}

        /** The range [0, count), a negative count counting as 0, with wrap. */
        explicit RangeTraverser (int count)
            : RangeTraverser ([n = juce::jmax (0, count)] { return juce::Range<int> (0, n); }, true) {}

        /** Moves position by one in the direction and on to the first accepted position
            (any, without a test). False, with position unchanged, when the range is empty, the
            position lies outside it, or no position is accepted. */
        bool step (bool forward, int& position, const Acceptance& accept = {}) const
        {
            const auto range = provider ? provider() : juce::Range<int>();

            if (range.isEmpty() || ! range.contains (position))
                return false;

            const int start = position;
            const int d = forward ? 1 : -1;
            const auto accepted = [&accept] (int p) { return ! accept || accept (p); };

            for (int p = start + d; range.contains (p); p += d)
                if (accepted (p))
                    return (position = p), true;

            if (wraps)
            {
                if (forward)
                {
                    for (int p = range.getStart(); p <= start; ++p)
                        if (accepted (p))
                            return (position = p), true;
                }
                else
                {
                    for (int p = range.getEnd() - 1; p >= start; --p)
                        if (accepted (p))
                            return (position = p), true;
                }
            }

            return false;
        }

        bool doesWrap() const noexcept { return wraps; }

    private:
        Provider provider;
        bool wraps;
    };

    /** Two levels: an inner position in the range that the provider gives for the outer
        position. Leaving the inner range steps the outer level (with its wrap) and enters the
        next outer position's range from its near end; outer positions with an empty range are
        passed over. Coming back to the starting outer position, the scan ends at the starting
        inner position, which is therefore the last candidate. */
    template <>
    class RangeTraverser<RangeTraverser<void>>
    {
    public:
        using Outer = RangeTraverser<void>;
        using Provider = std::function<juce::Range<int> (int outerPosition)>;
        using Acceptance = std::function<bool (int innerPosition, int outerPosition)>;

        RangeTraverser (Outer outerLevel, Provider innerRangeProvider)
            : outer (std::move (outerLevel)), provider (std::move (innerRangeProvider)) {}

        /** Moves (inner, outer) by one inner step in the direction and on to the first accepted
            pair. False, with both positions unchanged, when the inner range of the outer
            position is empty or does not hold the inner position, or nothing is accepted. */
        bool step (bool forward, int& inner, int& outerPosition, const Acceptance& accept = {}) const
        {
            auto range = innerRange_ (outerPosition);

            if (range.isEmpty() || ! range.contains (inner))
                return false;

            const int p0 = inner, q0 = outerPosition;
            const int d = forward ? 1 : -1;
            int q = q0;
            int p = p0 + d;
            bool restricted = false;

            for (;;)
            {
                for (; range.contains (p); p += d)
                    if (! accept || accept (p, q))
                        return (inner = p), (outerPosition = q), true;

                if (restricted || ! outer.step (forward, q))
                    return false;

                range = innerRange_ (q);

                if (q == q0)
                {
                    range = forward ? juce::Range<int> (range.getStart(), juce::jmin (range.getEnd(), p0 + 1))
                                    : juce::Range<int> (juce::jmax (range.getStart(), p0), range.getEnd());
                    restricted = true;
                }

                p = forward ? range.getStart() : range.getEnd() - 1;
            }
        }

    private:
        juce::Range<int> innerRange_ (int outerPosition) const
        {
            return provider ? provider (outerPosition) : juce::Range<int>();
        }

        Outer outer;
        Provider provider;
    };
}
