#include "tests/presets/PresetTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace zor::test;
using vq::PresetManager;

namespace
{
    class PresetManagerModel : public PresetDatabaseTest {};
}

TEST_F (PresetManagerModel, ManagerWithoutDatabaseGivesItsEmptyAnswers)
{
    // Never opened, failed to open, and closed again: all give the same answers.
    auto never = makeManager (0, false);
    auto failed = std::make_unique<PresetManager> ("Zor TVX", 0, folder.getChildFile ("missing.db"));
    EXPECT_FALSE (failed->open (true, true));
    auto closed = openManager();
    fill (*closed, { { "A", "ab" } });
    closed->close();

    for (auto* m : { never.get(), failed.get(), closed.get() })
    {
        EXPECT_EQ (m->getNumBanks(), 0);
        EXPECT_EQ (m->getBankName (0), "");
        EXPECT_EQ (m->getBankCreatedWithVersionCode (0), -1);
        EXPECT_FALSE (m->isBankAvailable (0));
        EXPECT_TRUE (m->isBankEmpty (0, true));
        EXPECT_EQ (m->getNumPresetsInBank (0), 0);
        EXPECT_EQ (m->getPresetNameReference (0, 0), "");
        EXPECT_EQ (m->getPresetName (0, 0), "");
        EXPECT_EQ (m->getPresetFlag (0, 0), 0);
        EXPECT_EQ (m->getPresetId (0, 0), -1);
        EXPECT_TRUE (m->isPresetEmpty (0, 0));
        juce::MemoryBlock block;
        EXPECT_FALSE (m->getPresetContent (0, 0, block));
        EXPECT_EQ (m->createPresetXml (0, 0, false), nullptr);
        EXPECT_FALSE (m->insertEmptyBank (-1, "x", {}, true));
        EXPECT_FALSE (m->setPresetContent (0, 0, stateContent (1), true));
        EXPECT_FALSE (m->renamePreset (0, 0, "x", true));
    }
}

TEST_F (PresetManagerModel, OutOfRangeIndicesAnswerLikeAMissingSlot)
{
    auto m = openManager();
    fill (*m, { { "A", "ab" } });

    for (auto [bank, preset] : { std::pair { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 2 }, { 99, 99 } })
    {
        SCOPED_TRACE (juce::String (bank) + "/" + juce::String (preset));
        EXPECT_TRUE (m->isPresetEmpty (bank, preset));
        EXPECT_EQ (m->getPresetName (bank, preset), "");
        EXPECT_EQ (m->getPresetId (bank, preset), -1);
        EXPECT_FALSE (m->setPresetContent (bank, preset, stateContent (3), false));
        EXPECT_FALSE (m->renamePreset (bank, preset, "x", false));
        EXPECT_FALSE (m->clearPreset (bank, preset, false));
        EXPECT_FALSE (m->removePreset (bank, preset, true, false));
    }

    EXPECT_FALSE (m->deleteBank (1, false));
    EXPECT_FALSE (m->moveBank (0, 1, false));
    EXPECT_FALSE (m->movePreset (0, 0, 2, false));
    EXPECT_EQ (names (*m, 0), "ab");
}

TEST_F (PresetManagerModel, ChangesAreAnnouncedAsMessageThenListenersNewestFirst)
{
    auto m = openManager();
    fill (*m, { { "A", "" }, { "B", "" }, { "C", "" } });

    juce::StringArray log;
    RecordingListener first (log, "first"), second (log, "second"), third (log, "third");
    m->addListener (&first);
    m->addListener (&second);
    m->addListener (&third);
    ActionRecorder actions (*m);

    ASSERT_TRUE (m->renameBank (2, "C'", true));
    EXPECT_EQ (log.joinIntoString (","), "third:bankChanged 2,second:bankChanged 2,first:bankChanged 2");
    EXPECT_EQ (actions.collect().joinIntoString (","), "pm_bh;2");

    // notify false: nothing at all; an unchanged name: nothing either.
    log.clear();
    ASSERT_TRUE (m->renameBank (1, "B'", false));
    ASSERT_TRUE (m->renameBank (1, "B'", true));
    EXPECT_TRUE (log.isEmpty());
    EXPECT_TRUE (actions.collect().isEmpty());

    m->removeListener (&first);
    m->removeListener (&second);
    m->removeListener (&third);
}

TEST_F (PresetManagerModel, EveryKindOfChangeSendsItsMessage)
{
    auto m = openManager();
    fill (*m, { { "A", "abcd" }, { "B", "" } });
    juce::StringArray log;
    RecordingListener listener (log);
    m->addListener (&listener);
    ActionRecorder actions (*m);
    auto content = stateContent (9);

    ASSERT_TRUE (m->insertEmptyBank (0, "New", {}, true));
    ASSERT_TRUE (m->moveBank (0, 2, true));
    ASSERT_TRUE (m->deleteBank (2, true));
    ASSERT_TRUE (m->insertPreset (0, 99, "e", 0, &content, true, true));
    ASSERT_TRUE (m->movePreset (0, 3, 5 - 1, true));
    ASSERT_TRUE (m->setPresetContent (0, 1, content, true));
    ASSERT_TRUE (m->renamePreset (0, 1, "B", true));
    ASSERT_TRUE (m->setPresetFlag (0, 1, 1, true));
    ASSERT_TRUE (m->clearPreset (0, 1, true));
    ASSERT_TRUE (m->deletePreset (0, 1, true));

    EXPECT_EQ (actions.collect().joinIntoString (","),
               "pm_bi;0,pm_bm;0;2,pm_bd;2,pm_pi;0;4,pm_pm;0;3;4,pm_ph;0;1,pm_ph;0;1,pm_ph;0;1,pm_ph;0;1,pm_pd;0;1");
    EXPECT_EQ (log.joinIntoString (","),
               "bankInserted 0,bankMoved 0 2,bankDeleted 2,presetInserted 0 4,presetMoved 0 3 4,presetChanged 0 1,"
               "presetChanged 0 1,presetChanged 0 1,presetChanged 0 1,presetDeleted 0 1");

    m->close();
    EXPECT_EQ (actions.collect().joinIntoString (","), "pm_dc");
    EXPECT_EQ (log[log.size() - 1], "databaseClosing");

    ASSERT_TRUE (m->open (true, true));
    EXPECT_EQ (actions.collect().joinIntoString (","), "pm_do");
    EXPECT_EQ (log[log.size() - 1], "databaseOpened");
    m->removeListener (&listener);
}

TEST_F (PresetManagerModel, ListenerSeesTheReloadedModelAndMayRemoveItselfDuringTheCall)
{
    auto m = openManager();
    fill (*m, { { "A", "ab" } });

    struct Querying : public PresetManager::Listener
    {
        void presetChanged (PresetManager* manager, int bank, int preset) override
        {
            seen = manager->getPresetName (bank, preset);
            manager->removeListener (this);
        }

        juce::String seen;
    } querying;

    juce::StringArray log;
    RecordingListener older (log);
    m->addListener (&older);
    m->addListener (&querying);

    ASSERT_TRUE (m->renamePreset (0, 1, "renamed", true));
    EXPECT_EQ (querying.seen, "renamed");
    EXPECT_EQ (log.joinIntoString (","), "presetChanged 0 1"); // the older listener is still called

    querying.seen.clear();
    ASSERT_TRUE (m->renamePreset (0, 1, "again", true));
    EXPECT_TRUE (querying.seen.isEmpty());
    m->removeListener (&older);
}

TEST_F (PresetManagerModel, FindPresetByIdLeavesOutputsAloneWhenNotFound)
{
    auto m = openManager();
    fill (*m, { { "A", "ab" }, { "B", "cd" } });

    int bank = -7, preset = -7;
    EXPECT_TRUE (m->findPresetById (m->getPresetId (1, 1), bank, preset));
    EXPECT_EQ (bank, 1);
    EXPECT_EQ (preset, 1);

    bank = preset = -7;
    EXPECT_FALSE (m->findPresetById (12345, bank, preset));
    EXPECT_FALSE (m->findPresetById (0, bank, preset));
    EXPECT_EQ (bank, -7);
    EXPECT_EQ (preset, -7);
}

TEST_F (PresetManagerModel, BankEmptinessDependsOnSlotMode)
{
    {
        auto variable = openManager();
        fill (*variable, { { "", "" }, { "Named", "" }, { "", "a" } });
        EXPECT_TRUE (variable->isBankEmpty (0, true));
        EXPECT_FALSE (variable->isBankEmpty (1, true));
        EXPECT_TRUE (variable->isBankEmpty (1, false));
        EXPECT_FALSE (variable->isBankEmpty (2, false));
    }

    databaseFile().deleteFile();
    auto fixed = openManager (3);
    ASSERT_TRUE (fixed->insertEmptyBank (-1, "F", {}, false));
    EXPECT_EQ (fixed->getNumPresetsInBank (0), 3);
    EXPECT_TRUE (fixed->isBankEmpty (0, false));
    ASSERT_TRUE (fixed->setPresetContent (0, 2, stateContent (1), false));
    EXPECT_FALSE (fixed->isBankEmpty (0, false));
}

TEST_F (PresetManagerModel, AvailabilityFollowsTheEvaluatorAndIsAnnounced)
{
    auto m = openManager();
    ASSERT_TRUE (m->insertEmptyBank (-1, "Free", "", false));
    ASSERT_TRUE (m->insertEmptyBank (-1, "Locked", "licence", false));
    EXPECT_TRUE (m->isBankAvailable (1));

    juce::StringArray log;
    RecordingListener listener (log);
    m->addListener (&listener);

    struct Evaluator : public PresetManager::AvailabilityEvaluator
    {
        bool isAvailable (const juce::String& condition) override { return condition.isEmpty(); }
    };

    m->setAvailabilityEvaluator (std::make_unique<Evaluator>());
    EXPECT_TRUE (m->isBankAvailable (0));
    EXPECT_FALSE (m->isBankAvailable (1));
    EXPECT_EQ (log.joinIntoString (","), "bankAvailabilityChanged");
    m->removeListener (&listener);
}

TEST_F (PresetManagerModel, ListenersAreCalledAfterTheWriteLockIsReleased)
{
    auto m = openManager();
    fill (*m, { { "A", "" } });

    // A listener that waits for something (a reader on another thread here, a dialog's
    // answer in the program) holds nothing of the manager while it waits.
    struct WaitsForAReader : public PresetManager::Listener
    {
        void bankInserted (PresetManager* manager, int) override
        {
            reader = std::thread ([this, manager] {
                banksSeen = manager->getNumBanks();
                answered = true;
            });

            const auto deadline = juce::Time::getMillisecondCounter() + 5000;

            while (! answered && juce::Time::getMillisecondCounter() < deadline)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            answeredDuringTheCall = answered.load();
        }

        std::thread reader;
        std::atomic<bool> answered { false };
        std::atomic<int> banksSeen { -1 };
        bool answeredDuringTheCall = false;
    } listener;

    m->addListener (&listener);
    ASSERT_TRUE (m->insertEmptyBank (-1, "B", {}, true));
    listener.reader.join();
    m->removeListener (&listener);

    EXPECT_TRUE (listener.answeredDuringTheCall);
    EXPECT_EQ (listener.banksSeen.load(), 2); // the reader sees the change that is announced
}
