#include "dsp/FilterCrossfader.h"
#include "dsp/SoloMuteSet.h"

#include <gtest/gtest.h>

TEST (FilterCrossfader, PreparedHolderWithoutItemsStaysIdle)
{
    FilterCrossfader holder;
    EXPECT_EQ (holder.getState(), -1);

    holder.prepare (2, 48000.0f);
    EXPECT_EQ (holder.getChannels(), 2);
    EXPECT_NEAR (holder.getFadeStep(), 32.0f / 9600.0f, 1e-9f);
    EXPECT_NEAR (holder.getFadeStep(), 0.00333f, 1e-5f);

    holder.reset();
    EXPECT_EQ (holder.getState(), -1);

    holder.prepare (5, 44100.0f);  // more channels than it holds
    EXPECT_EQ (holder.getChannels(), 2);
}

TEST (SoloMuteSet, MuteWinsOverSoloAndSoloSilencesTheOthers)
{
    struct Case
    {
        const char* what;
        bool mute[3];
        bool solo[3];
        int states[3];
    };

    const Case cases[] = {
        { "nothing set", { false, false, false }, { false, false, false }, { 2, 2, 2 } },
        { "one muted, no solo", { false, true, false }, { false, false, false }, { 2, 0, 2 } },
        { "solo 1, mute 2", { false, false, true }, { false, true, false }, { 1, 2, 0 } },
        { "soloed and muted", { false, true, false }, { false, true, false }, { 1, 0, 1 } },
        { "two soloed", { false, false, false }, { true, false, true }, { 2, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        SoloMuteSet set;
        set.setSize (3);
        for (int i = 0; i < 3; ++i)
        {
            set.setMute (i, c.mute[i]);
            set.setSolo (i, c.solo[i]);
        }
        set.update();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (set.getState (i), c.states[i]) << c.what << ", module " << i;
            EXPECT_EQ (set.isActive (i), c.states[i] == 2) << c.what << ", module " << i;
        }
    }
}

TEST (SoloMuteSet, ResizingClearsFlagsAndEmptySetHasNoSolo)
{
    SoloMuteSet set;
    set.setSize (2);
    set.setSolo (0, true);
    set.update();
    EXPECT_TRUE (set.hasAnySolo());

    set.setSize (4);
    EXPECT_FALSE (set.hasAnySolo());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (set.getState (i), 2);

    set.setSize (0);
    set.update();
    EXPECT_FALSE (set.hasAnySolo());
    EXPECT_EQ (set.getState (0), 0);  // out of range: nothing is heard
}
