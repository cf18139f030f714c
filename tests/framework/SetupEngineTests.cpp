// The setup engine: installs, spill-over slots and their retirement, mixing, a full garbage ring,
// and the threaded road of an install served by the audio callback.

#include "framework/realtime/SetupEngine.h"

#include "RealtimeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using zor::test::isMessageThread;
using zor::test::onAudioThread;
using zor::test::pumpMessagesFor;
using zor::test::pumpMessagesUntil;

namespace
{
    constexpr float rate = 48000.0f;

    struct Ledger
    {
        std::atomic<int> deleted { 0 };
        std::atomic<int> deletedOffMessageThread { 0 };
        std::vector<int> deletedTags;
    };

    /** A setup whose engine adds its tag to every input sample, so the mix shows who sounds. */
    class TaggedSetup : public vq::PluginSetup, public vq::PluginSetup::Engine
    {
    public:
        TaggedSetup (Ledger& l, float t) : ledger (l), tag (t)
        {
            inputBuses.add (juce::AudioChannelSet::stereo());
            outputBuses.add (juce::AudioChannelSet::stereo());
            sampleRate = rate;
        }

        ~TaggedSetup() override
        {
            ++ledger.deleted;
            if (! isMessageThread())
                ++ledger.deletedOffMessageThread;
            else
                ledger.deletedTags.push_back ((int) tag);
        }

        bool canBeRetired (float elapsedSeconds) override
        {
            lastElapsed = elapsedSeconds;
            return retirable;
        }

        void retiredFromCurrentSlot() override { ++retiredCalls; }

        vq::Parameter* getParameter (const vq::ParamHandle&) override { return nullptr; }
        juce::XmlElement* saveState() override { return new juce::XmlElement ("setup"); }
        juce::Result loadState (const juce::XmlElement&, Domain) override { return juce::Result::ok(); }
        vq::PluginSetup::Engine* getEngine() override { return this; }

        void process (float** outputs, const float** inputs, int numSamples) override
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    outputs[ch][i] = inputs[ch][i] + tag;
        }

        void prepare (int, int, float) override {}
        void setSidechainChannels (int count) override { sidechainCount = count; }
        void setTempo (float) override {}
        int getLatencySamples (int) override { return 0; }
        float setParameter (const vq::ParamHandle&, int, float value) override { return value; }
        void decayMeters (int) override {}

        Ledger& ledger;
        const float tag;
        std::atomic<bool> retirable { true };
        float lastElapsed = -1.0f;
        int retiredCalls = 0;
        int sidechainCount = -1;
    };

    struct HookLog : public vq::SetupEngine::InstallHooks
    {
        void setupAboutToBeInstalled (int domain, vq::PluginSetup* incoming) override
        {
            events.push_back ({ 0, domain, incoming });
        }

        void setupInstalled (int domain, vq::PluginSetup* outgoing) override
        {
            events.push_back ({ 1, domain, outgoing });
        }

        struct Event { int which; int domain; vq::PluginSetup* setup; };
        std::vector<Event> events;
    };

    juce::AudioProcessor::BusesLayout stereoLayout()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return layout;
    }

    /** A host block of two channels filled with 1.0, rendered in place as the core does. */
    struct Block
    {
        explicit Block (int n) : buffer (2, n) { fill (1.0f); }
        void fill (float v) { for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), v, buffer.getNumSamples()); }
        float at (int ch, int i) const { return buffer.getSample (ch, i); }

        void render (vq::SetupEngine& engine, const juce::AudioProcessor::BusesLayout& layout, float sampleRate = rate)
        {
            engine.render (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(),
                           buffer.getNumSamples(), layout, sampleRate);
        }

        juce::AudioBuffer<float> buffer;
    };

    /** Installs setup directly (the engine's owner makes sure no render runs meanwhile). */
    bool install (vq::SetupEngine& engine, vq::PluginSetup* setup, vq::SetupEngine::InstallHooks* hooks = nullptr, int domain = 1)
    {
        engine.setPendingSetup (setup, domain);
        return engine.installPendingSetup (hooks);
    }
}

TEST (SetupEngine, InstallMovesTheOutgoingSetupIntoASpilloverSlotWhereItSoundsFromSilence)
{
    Ledger ledger;
    vq::SetupEngine engine (4);
    HookLog hooks;
    const auto layout = stereoLayout();

    auto* a = new TaggedSetup (ledger, 10.0f);
    EXPECT_TRUE (install (engine, a)); // first install: no hooks
    EXPECT_EQ (engine.getCurrentSetup(), a);
    EXPECT_EQ (engine.getPendingSetup(), nullptr);

    auto* b = new TaggedSetup (ledger, 100.0f);
    b->sidechainUpdatePending = true;
    a->retirable = false;
    EXPECT_TRUE (install (engine, b, &hooks, 0));

    ASSERT_EQ (hooks.events.size(), 2u);
    EXPECT_EQ (hooks.events[0].which, 0);
    EXPECT_EQ (hooks.events[0].setup, b);
    EXPECT_EQ (hooks.events[1].which, 1);
    EXPECT_EQ (hooks.events[1].setup, a);
    EXPECT_EQ (hooks.events[1].domain, 0);

    EXPECT_EQ (engine.getCurrentSetup(), b);
    EXPECT_EQ (engine.getSpilloverSetup (0), a);
    EXPECT_TRUE (a->retired);
    EXPECT_EQ (a->retiredCalls, 1);
    EXPECT_FALSE (b->retired);

    // Input 1 + current tag 100 + spill-over tag 10 fed with silence.
    Block block (64);
    onAudioThread ([&] { block.render (engine, layout); });
    EXPECT_FLOAT_EQ (block.at (0, 0), 111.0f);
    EXPECT_FLOAT_EQ (block.at (1, 63), 111.0f);
    EXPECT_EQ (b->samplesRendered, 64);
    EXPECT_EQ (a->samplesRendered, 64);
    EXPECT_EQ (b->sidechainCount, 0) << "the side-chain count is re-sent once";
    EXPECT_NEAR (engine.getSpilloverElapsedSeconds (0), 64.0f / rate, 1e-7f);
    EXPECT_EQ (ledger.deleted.load(), 0);
}

TEST (SetupEngine, ARetirableSpilloverGoesAtTheNextCheckAndIsDeletedOnTheMessageThread)
{
    Ledger ledger;
    vq::SetupEngine engine (4);
    const auto layout = stereoLayout();

    install (engine, new TaggedSetup (ledger, 10.0f));
    install (engine, new TaggedSetup (ledger, 100.0f));
    ASSERT_TRUE (engine.isSpilloverActive (0));

    // The first block runs the check at once (the countdown starts at 0).
    Block block (32);
    onAudioThread ([&] { block.render (engine, layout); });
    EXPECT_FLOAT_EQ (block.at (0, 0), 111.0f) << "it still sounds in the block of its check";
    EXPECT_FALSE (engine.isSpilloverActive (0));
    EXPECT_EQ (engine.getGarbage().getNumWaiting(), 1);

    block.fill (1.0f);
    onAudioThread ([&] { block.render (engine, layout); });
    EXPECT_FLOAT_EQ (block.at (0, 0), 101.0f);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return ledger.deleted.load() == 1; }, 2000));
    EXPECT_EQ (ledger.deletedOffMessageThread.load(), 0);
}

TEST (SetupEngine, ASpilloverThatNeverAgreesIsRetiredAfterTenSecondsAtTheNextCheck)
{
    Ledger ledger;
    vq::SetupEngine engine (4);
    const auto layout = stereoLayout();

    auto* a = new TaggedSetup (ledger, 10.0f);
    a->retirable = false;
    install (engine, a);
    install (engine, new TaggedSetup (ledger, 100.0f));

    // Blocks of 10 ms; a check every 100 ms.
    Block block (480);
    int blocks = 0;
    onAudioThread ([&]
    {
        while (engine.isSpilloverActive (0) && blocks < 2000)
        {
            block.render (engine, layout);
            ++blocks;
        }
    });

    const float secondsRendered = (float) blocks * 480.0f / rate;
    EXPECT_GE (secondsRendered, 10.0f);
    EXPECT_LE (secondsRendered, 10.11f);
    EXPECT_GT (a->lastElapsed, 9.8f) << "it was asked until the end";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ledger.deleted.load() == 1; }, 2000));
}

TEST (SetupEngine, AChangedSampleRateOrLayoutRetiresSpilloversAtTheNextBlock)
{
    struct Case { const char* name; float sampleRate; bool mono; };
    const Case cases[] = { { "sample rate", 44100.0f, false }, { "layout", rate, true } };

    for (const auto& c : cases)
    {
        Ledger ledger;
        vq::SetupEngine engine (4);

        for (int i = 0; i < 3; ++i)
        {
            auto* s = new TaggedSetup (ledger, (float) (i + 1));
            s->retirable = false;
            install (engine, s);
        }
        ASSERT_TRUE (engine.isSpilloverActive (0) && engine.isSpilloverActive (1)) << c.name;

        auto layout = stereoLayout();
        if (c.mono)
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();

        Block block (32);
        onAudioThread ([&] { block.render (engine, layout, c.sampleRate); });

        EXPECT_FALSE (engine.isSpilloverActive (0)) << c.name;
        EXPECT_FALSE (engine.isSpilloverActive (1)) << c.name;
        EXPECT_FLOAT_EQ (block.at (0, 0), 4.0f) << c.name << ": the current slot keeps rendering";
        EXPECT_EQ (engine.getGarbage().getNumWaiting(), 2) << c.name;
    }
}

TEST (SetupEngine, WithAllSlotsBusyTheOldestIsDisposedOf)
{
    Ledger ledger;
    vq::SetupEngine engine (4);
    std::vector<TaggedSetup*> setups;

    for (int i = 0; i < 6; ++i)
    {
        setups.push_back (new TaggedSetup (ledger, (float) i));
        setups.back()->retirable = false;
        onAudioThread ([&] { install (engine, setups.back()); });
    }

    // 5 is current; 1..4 spill over; 0, the oldest, went to the garbage ring.
    EXPECT_EQ (engine.getCurrentSetup(), setups[5]);
    std::vector<vq::PluginSetup*> spilled;
    for (int i = 0; i < 4; ++i)
        spilled.push_back (engine.getSpilloverSetup (i));
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE (std::find (spilled.begin(), spilled.end(), setups[(size_t) i]), spilled.end()) << i;

    EXPECT_EQ (engine.getGarbage().getNumWaiting(), 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ledger.deleted.load() == 1; }, 2000));
    EXPECT_EQ (ledger.deletedTags, std::vector<int> { 0 });

    // The next install replaces the slot that now holds the oldest, setup 1.
    auto* next = new TaggedSetup (ledger, 6.0f);
    onAudioThread ([&] { install (engine, next); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ledger.deleted.load() == 2; }, 2000));
    EXPECT_EQ (ledger.deletedTags.back(), 1);
}

TEST (SetupEngine, WithoutSpilloverSlotsTheOutgoingSetupGoesStraightToTheRing)
{
    Ledger ledger;
    vq::SetupEngine engine (0);
    install (engine, new TaggedSetup (ledger, 1.0f));
    auto* next = new TaggedSetup (ledger, 2.0f);
    onAudioThread ([&] { install (engine, next); });

    EXPECT_EQ (engine.getGarbage().getNumWaiting(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ledger.deleted.load() == 1; }, 2000));
    EXPECT_EQ (ledger.deletedOffMessageThread.load(), 0);
}

TEST (SetupEngine, EmptyBlocksAndEmptyEnginesLeaveOrClearTheOutputs)
{
    Ledger ledger;
    vq::SetupEngine engine (4);
    const auto layout = stereoLayout();

    // No setup yet: the outputs are cleared.
    Block block (16);
    onAudioThread ([&] { block.render (engine, layout); });
    EXPECT_EQ (block.at (0, 0), 0.0f);

    // A block of 0 samples touches nothing.
    install (engine, new TaggedSetup (ledger, 5.0f));
    block.fill (7.0f);
    onAudioThread ([&]
    {
        engine.render (block.buffer.getArrayOfReadPointers(), block.buffer.getArrayOfWritePointers(), 0, layout, rate);
    });
    EXPECT_EQ (block.at (0, 0), 7.0f);
    EXPECT_EQ (engine.getCurrentSetup()->samplesRendered, 0);
}

TEST (SetupEngine, AFullRingKeepsTheSetupWhereItIsUntilThereIsRoom)
{
    Ledger ledger;
    vq::SetupEngine engine (1);
    const auto layout = stereoLayout();

    // Fill the ring from the audio side so that nothing is collected.
    std::vector<TaggedSetup*> filler;
    for (int i = 0; i < 63; ++i)
        filler.push_back (new TaggedSetup (ledger, -1.0f));
    onAudioThread ([&]
    {
        for (auto* s : filler)
            engine.getGarbage().push (s);
    });
    ASSERT_EQ (engine.getGarbage().getFreeSpace(), 0);

    install (engine, new TaggedSetup (ledger, 10.0f));
    auto* b = new TaggedSetup (ledger, 100.0f);
    b->retirable = false;
    onAudioThread ([&] { EXPECT_TRUE (install (engine, b)); }); // a free slot: no disposal needed
    ASSERT_TRUE (engine.isSpilloverActive (0));

    // The retirement finds no room: the setup stays in its slot and keeps sounding.
    Block block (32);
    onAudioThread ([&] { block.render (engine, layout); });
    EXPECT_TRUE (engine.isSpilloverActive (0));
    EXPECT_FLOAT_EQ (block.at (0, 0), 111.0f);

    // An install that would have to dispose of it cannot happen yet: the new setup stays pending.
    auto* c = new TaggedSetup (ledger, 1000.0f);
    bool installed = true;
    onAudioThread ([&] { engine.setPendingSetup (c, 1); installed = engine.installPendingSetup (nullptr); });
    EXPECT_FALSE (installed);
    EXPECT_EQ (engine.getPendingSetup(), c);
    EXPECT_EQ (engine.getCurrentSetup(), b);
    EXPECT_EQ (ledger.deletedOffMessageThread.load(), 0);

    // The requester empties the ring on the message thread and installs.
    engine.requestInstall (nullptr);
    EXPECT_EQ (engine.getCurrentSetup(), c);
    EXPECT_EQ (engine.getPendingSetup(), nullptr);
    EXPECT_EQ (ledger.deletedOffMessageThread.load(), 0);
    EXPECT_GE (ledger.deleted.load(), 63);
}

TEST (SetupEngine, AnInstallRequestIsServedByTheCallbackAndTheSpilloverRendersUntilRetired)
{
    Ledger ledger;
    zor::test::NullProcessor processor;
    const auto layout = stereoLayout();
    vq::SetupEngine engine (4);
    HookLog hooks;
    hooks.events.reserve (8); // the hooks run on the audio thread here
    engine.setInstallHooks (&hooks);

    install (engine, new TaggedSetup (ledger, 10.0f));

    std::atomic<int> heardOld { 0 }, blocksAfterInstall { 0 };
    std::atomic<vq::PluginSetup*> incoming { nullptr };
    Block block (256);

    zor::test::CallbackLoop audio (processor, [&]
    {
        engine.serveInstallRequest (&processor, true);
        block.fill (0.0f);
        block.render (engine, layout);

        if (incoming.load() != nullptr && engine.getCurrentSetup() == incoming.load())
        {
            ++blocksAfterInstall;
            if (block.at (0, 0) == 110.0f)
                ++heardOld;
        }
    }, 2);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return audio.callbacks.load() > 3; }, 2000));

    auto* b = new TaggedSetup (ledger, 100.0f);
    incoming = b;
    auto* a = engine.getCurrentSetup();
    static_cast<TaggedSetup*> (a)->retirable = false;

    engine.setPendingSetup (b, 1);
    engine.requestInstall (&processor);
    EXPECT_EQ (engine.getCurrentSetup(), b);
    ASSERT_EQ (hooks.events.size(), 2u);

    // It renders as spill-over while it refuses to go, and is collected once it agrees.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return blocksAfterInstall.load() > 20; }, 3000));
    EXPECT_GT (heardOld.load(), 15);
    EXPECT_EQ (ledger.deleted.load(), 0);

    static_cast<TaggedSetup*> (a)->retirable = true;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ledger.deleted.load() == 1; }, 3000));
    EXPECT_EQ (ledger.deletedOffMessageThread.load(), 0);
    EXPECT_TRUE (engine.getInstallRequest().isAudioRunning());
}

TEST (SetupEngine, DestructionDeletesPendingCurrentSpilloverAndWaitingSetups)
{
    Ledger ledger;
    {
        vq::SetupEngine engine (2);
        for (int i = 0; i < 3; ++i)
        {
            auto* s = new TaggedSetup (ledger, (float) i);
            s->retirable = false;
            onAudioThread ([&] { install (engine, s); });
        }
        // 2 current, 1 spilled; 0 spilled too (two slots) — nothing in the ring yet.
        auto* next = new TaggedSetup (ledger, 3.0f);
        onAudioThread ([&] { install (engine, next); }); // evicts 0 to the ring
        engine.setPendingSetup (new TaggedSetup (ledger, 4.0f), 1);
        ASSERT_EQ (engine.getGarbage().getNumWaiting(), 1);
    }

    EXPECT_EQ (ledger.deleted.load(), 5);
    EXPECT_EQ (ledger.deletedOffMessageThread.load(), 0);
}

TEST (SetupEngine, ABlockLongerThanTheBuffersGrowsThemOnceAndRendersWhole)
{
    Ledger ledger;
    vq::SetupEngine engine (1);
    const auto layout = stereoLayout();
    install (engine, new TaggedSetup (ledger, 2.0f));
    install (engine, new TaggedSetup (ledger, 3.0f)); // 2 spills over

    Block block (vq::SetupEngine::initialSamples + 1000);
    block.render (engine, layout);
    EXPECT_FLOAT_EQ (block.at (0, 0), 6.0f);
    EXPECT_FLOAT_EQ (block.at (1, vq::SetupEngine::initialSamples + 999), 6.0f);

    // Grown once: the same length again allocates nothing.
    block.fill (1.0f);
    onAudioThread ([&] { block.render (engine, layout); });
    EXPECT_FLOAT_EQ (block.at (1, vq::SetupEngine::initialSamples + 999), 4.0f);
}
