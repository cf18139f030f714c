/*
 * Checks how a position moves through one integer range and through ranges nested in an outer one,
 * with wrapping and with a test that can refuse positions. The one-level cases come from a table,
 * and each gets a traverser of its own. The two-level cases let the outer traverser walk the banks
 * while a function supplies the slot range of the bank it is on. Positions are passed by reference
 * and changed in place, so a failed step must leave them as they were, and both groups check that.
 */
#include "ui/RangeTraverser.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
    using Single = trel::RangeTraverser<>;
    using Nested = trel::RangeTraverser<Single>;

    struct SingleCase
    {
        const char* what;
        int count;
        bool wraps;
        bool forward;
        int start;
        std::vector<int> accepted;   // empty: no test
        std::optional<int> expected; // nullopt: the step fails and the position stays
    };

    TEST (RangeTraverser, OneLevelStepsWrapsAndRefuses)
    {
        // In "skips refused positions backwards, wrapping" the step leaves 1, is refused at 0,
        // wraps to 5, is refused again and stops at 4. The start itself is tried last, so a round
        // that finds nothing else succeeds without moving if the start is accepted, as with { 2 }
        // or a single position.
        const std::vector<SingleCase> cases {
            { "next inside", 4, true, true, 1, {}, 2 },
            { "previous inside", 4, true, false, 1, {}, 0 },
            { "wrap from last to first", 4, true, true, 3, {}, 0 },
            { "wrap from first to last", 4, true, false, 0, {}, 3 },
            { "no wrap at the end", 4, false, true, 3, {}, std::nullopt },
            { "no wrap at the start", 4, false, false, 0, {}, std::nullopt },
            { "skips refused positions", 6, true, true, 0, { 0, 4 }, 4 },
            { "skips refused positions backwards, wrapping", 6, true, false, 1, { 1, 4 }, 4 },
            { "wrap comes back to the start", 5, true, true, 2, { 2 }, 2 },
            { "nothing accepted", 5, true, true, 2, { 99 }, std::nullopt },
            { "a single position", 1, true, true, 0, {}, 0 },
            { "empty range", 0, true, true, 0, {}, std::nullopt },
            { "negative count is empty", -3, true, true, 0, {}, std::nullopt },
            { "position outside the range", 4, true, true, 4, {}, std::nullopt },
            { "negative position", 4, true, false, -1, {}, std::nullopt },
        };

        for (const auto& c : cases)
        {
            // A negative count is raised to 0 here, so -3 is tested as the empty range from 0 to
            // 0.
            const Single traverser ([n = juce::jmax (0, c.count)] { return juce::Range<int> (0, n); }, c.wraps);
            // Left empty when the case lists no positions, which means that every position is
            // accepted. "Nothing accepted" therefore lists 99, a position outside the range,
            // instead of an empty list.
            Single::Acceptance accept;

            if (! c.accepted.empty())
                accept = [&c] (int p) { return std::find (c.accepted.begin(), c.accepted.end(), p) != c.accepted.end(); };

            int position = c.start;
            const bool moved = traverser.step (c.forward, position, accept);
            EXPECT_EQ (moved, c.expected.has_value()) << c.what;
            // For a failing case the expected position is the start, which proves that the step
            // did not leave a half-finished move behind.
            EXPECT_EQ (position, c.expected.value_or (c.start)) << c.what;
        }

        int p = 3;
        EXPECT_TRUE (Single (4).step (true, p));
        EXPECT_EQ (p, 0) << "the counted form wraps";
    }

    //==============================================================================
    /** Banks of slots; true marks a filled slot. */
    using Banks = std::vector<std::vector<bool>>;

    // Takes and returns the bank first, whereas step and the acceptance function take the inner
    // position first, so preset comes before bank there.
    std::optional<std::pair<int, int>> stepThrough (const Banks& banks, bool forward, int bank, int preset)
    {
        const Nested traverser (Single ((int) banks.size()),
                                [&banks] (int b) { return juce::Range<int> (0, (int) banks[(size_t) b].size()); });
        const int startBank = bank, startPreset = preset;

        // The lookup has no bounds check of its own; it relies on being asked only about slots
        // inside the ranges given above.
        if (! traverser.step (forward, preset, bank, [&banks] (int p, int b) { return (bool) banks[(size_t) b][(size_t) p]; }))
        {
            EXPECT_EQ (bank, startBank);
            EXPECT_EQ (preset, startPreset);
            return std::nullopt;
        }

        return std::make_pair (bank, preset);
    }

    TEST (RangeTraverser, BankModeVisitsLaterSlotsThenFollowingBanksSkippingEmptyOnes)
    {
        using P = std::pair<int, int>;
        const Banks banks {
            { false, true, true },                // bank 0: first filled slot is 1
            { true, true, false, false, true },   // bank 1: slots 2 and 3 empty
            {},                                    // bank 2: no slots at all
            { false, false, true, true },          // bank 3
        };

        EXPECT_EQ (stepThrough (banks, true, 1, 1), P (1, 4)) << "over the empty slots of the bank";
        // Bank 1 ends at slot 4, bank 2 offers nothing, and in bank 3 slots 0 and 1 are refused,
        // which leaves 3:2.
        EXPECT_EQ (stepThrough (banks, true, 1, 4), P (3, 2)) << "over a bank without slots";
        EXPECT_EQ (stepThrough (banks, true, 3, 3), P (0, 1)) << "from the last bank to the first";
        EXPECT_EQ (stepThrough (banks, false, 0, 1), P (3, 3)) << "from the first bank back to the last";
        EXPECT_EQ (stepThrough (banks, false, 3, 2), P (1, 4));
        EXPECT_EQ (stepThrough (banks, false, 1, 4), P (1, 1));
        EXPECT_EQ (stepThrough (banks, false, 1, 0), P (0, 2));

        const Banks bankWithoutMore { { true, true, false, false } };
        EXPECT_EQ (stepThrough (bankWithoutMore, true, 0, 1), P (0, 0)) << "one bank wraps into itself";

        // The round passes 1:2, the empty bank 2 and the refused slots of bank 0, then enters bank
        // 1 again from its beginning and meets the start slot.
        const Banks single { { false, false }, { false, true, false }, {} };
        EXPECT_EQ (stepThrough (single, true, 1, 1), P (1, 1)) << "a single preset comes back to itself";
        EXPECT_EQ (stepThrough (single, false, 1, 1), P (1, 1));

        const Banks none { { false, false }, { false } };
        EXPECT_EQ (stepThrough (none, true, 0, 1), std::nullopt) << "nothing accepted, not even the start";
        // A start that is not an existing slot fails at once, even though other banks have filled
        // slots. A start that exists but is empty is allowed.
        EXPECT_EQ (stepThrough (banks, true, 2, 0), std::nullopt) << "the start bank has no slots";
        EXPECT_EQ (stepThrough (banks, true, 1, 5), std::nullopt) << "the start slot lies outside its bank";
    }

    TEST (RangeTraverser, WithoutTestEveryPositionCounts)
    {
        // Bank b has b + 1 slots, six in all. The seventh step therefore repeats the first result,
        // 1:0, and shows that the round is complete.
        const Nested traverser (Single (3), [] (int b) { return juce::Range<int> (0, b + 1); });
        int preset = 0, bank = 0;
        std::vector<std::pair<int, int>> visited;

        for (int i = 0; i < 7; ++i)
        {
            ASSERT_TRUE (traverser.step (true, preset, bank));
            visited.emplace_back (bank, preset);
        }

        const std::vector<std::pair<int, int>> expected { { 1, 0 }, { 1, 1 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 0, 0 }, { 1, 0 } };
        EXPECT_EQ (visited, expected);
    }
}
