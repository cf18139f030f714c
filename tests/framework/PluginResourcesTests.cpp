/*
 * Starts a small product's resources against a temporary installation and data home, and checks
 * what start-up creates, copies, sets aside, refuses and reports. The fixture lays out the shared
 * folder with an installation record, a factory database and a skin archive; createResources then
 * runs the start and returns null when it fails. Process-wide state ties the tests together: the
 * current instance, the error text and the environment variables. The start-up tests therefore let
 * one set of resources go before making the next. Bad conditions come from a file size limit, a
 * second SQLite connection or files altered beforehand.
 */
#include "plugin-core/PluginResources.h"

#include "framework/model/PluginCatalog.h"
#include "framework/model/PreferencesSet.h"
#include "standalone/StandalonePaths.h"
#include "framework/assets/StuffRepository.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>

#include <sys/resource.h>

#include "ArchiveFixture.h"
#include "support/FullDiskSqlite.h"
#include "support/TestSupport.h"

#include <sqlite3.h>

#include <thread>

namespace
{
    using zor::test::ScopedEnvironment;

    /** Limits the size of every file this process writes (as a full disk would stop it), with
        writes past the limit failing instead of raising SIGXFSZ; puts both back afterwards. */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            // Ignored before the limit goes down, so that no write in between can end the process.
            // With the signal ignored, a write past the limit fails with an error code.
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit = previous;
            // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit
            // again, so lowering that one would make the destructor's restore fail.
            limit.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        ~ScopedFileSizeLimit()
        {
            // Undone in reverse order: the limit goes back up while the signal is still ignored.
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = SIG_DFL;
    };

    const juce::String trashSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                                  "<rect width=\"8\" height=\"8\"/></svg>";

    /** A small product: loads "box_main.bin" from the shared data folder with the digest it is
        given, declares one preference of its own and offers an empty catalogue. */
    class TestProductResources : public vq::PluginResources
    {
    public:
        TestProductResources (const Settings& s, juce::String digest)
            : vq::PluginResources (s), expectedDigest (std::move (digest)) {}

        // Lets a test see that a second initialise() does not declare the preferences again.
        int declareCalls = 0;

    protected:
        bool loadGraphicResources (vq::StuffRepository& repository) override
        {
            const auto archive = getSharedDataFolder().getChildFile ("box_main.bin");
            // The digest must match the archive's content; a single extra byte makes the load
            // fail.
            const bool ok = repository.loadFromFile (archive, expectedDigest);

            if (! ok)
                getInitialisationError() = "unable to load: " + archive.getFullPathName();

            return ok;
        }

        void declarePreferences (vq::PreferencesSet& set) override
        {
            ++declareCalls;
            // The 0 is the default that a first run writes to the preferences file.
            set.addPreference (1, "oversamplingEnabled", 0, false);
        }

        vq::PluginCatalog* createCatalog() override { return new vq::PluginCatalog ({}); }

    private:
        juce::String expectedDigest;
    };

    /** The product's factory: initialised resources with tooltips on, or null (and the
        resources deleted) when start-up failed. */
    std::unique_ptr<TestProductResources> createResources (const vq::PluginResources::Settings& settings,
                                                           const juce::String& digest)
    {
        auto resources = std::make_unique<TestProductResources> (settings, digest);

        // Returning null destroys the resources on the way out, which also clears the process-wide
        // instance. The reason for the failure remains in getInitialisationError().
        if (! resources->initialise() || ! resources->initialisedOk())
            return nullptr;

        resources->setTooltipsShown (true, nullptr);
        return resources;
    }

    void addBank (const juce::File& database, const juce::String& bankName)
    {
        // The manager lives only as long as this function, so the database is closed again before
        // a caller starts resources on it. A failing ASSERT_TRUE leaves just this helper; the
        // calling test runs on, already marked as failed.
        vq::PresetManager manager ("Zor TVX", 0, database);
        ASSERT_TRUE (manager.open (true, false));
        ASSERT_TRUE (manager.insertEmptyBank (0, bankName, {}, false));
    }

    /** A temporary data home and shared data folder, laid out as an installation. */
    class PluginResourcesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The text outlives the resources that set it, so a failure in an earlier test would
            // otherwise show up in this one.
            vq::PluginResources::getInitialisationError().clear();
            ASSERT_TRUE (shared.createDirectory());
            // Has to equal the version the product reports for itself, 1.0.3, or start-up is
            // refused.
            writeInstalledVersion ("1.0.3");
            ASSERT_TRUE (vq::PresetManager::createDatabase (factoryDatabase()));
            addBank (factoryDatabase(), "Factory Bank");
            // The writer returns the digest of the archive it wrote, which the product is later
            // told to expect.
            digest = zor::test::writeSkinArchive (shared.getChildFile ("box_main.bin"),
                                                  { { "vector/trash.svg", zor::test::textBytes (trashSvg) } });
            // Sends the user data into the temporary home instead of the real one. The folder is
            // not created here, because the first-run test needs it to be missing.
            settings.baseFolder = home.getChildFile ("data");
            settings.setFixedPresetSlotsPerBank (0).setRestoreUserPresetDatabase (true);
        }

        void writeInstalledVersion (const juce::String& version)
        {
            shared.getChildFile ("installation-info.xml")
                .replaceWithText ("<installation installedVersion=\"" + version + "\"/>");
        }

        juce::File factoryDatabase() const { return shared.getChildFile ("factory-presets.db"); }
        // Worked out from `settings` at each call, so it follows a test that changes the base
        // folder.
        juce::File userFolder() const { return settings.getUserDataFolder(); }
        juce::File userDatabase() const { return userFolder().getChildFile ("presets.db"); }

        /** Expects start-up to fail with exactly the given text and the resources gone. */
        void expectFailure (const juce::String& expectedError)
        {
            EXPECT_EQ (createResources (settings, digest), nullptr);
            EXPECT_EQ (vq::PluginResources::getInitialisationError(), expectedError);
            // The instance is null again only if the failed resources were really destroyed.
            EXPECT_EQ (vq::PluginResources::getInstance(), nullptr);
        }

        zor::test::TempFolder home;
        zor::test::TempFolder sharedRoot;
        juce::File shared { sharedRoot.getChildFile ("share/Quenvale/Zor TVX") };
        // Declared after `shared`, because members are initialised in the order of declaration and
        // this one reads its path. While it is set, the shared data folder is taken from the
        // variable and not from the place of the test binary.
        ScopedEnvironment sharedOverride { vq::PluginResources::sharedDataEnvironmentVariable, shared.getFullPathName() };
        vq::PluginResources::Settings settings;
        juce::String digest;
    };

    std::map<juce::String, juce::var> readPreferencesFile (const juce::File& file)
    {
        std::map<juce::String, juce::var> values;

        // The "val" attributes hold JSON, so parsing them gives back typed values: true becomes a
        // bool and 0 an int. A missing or unreadable file gives an empty map, which then fails the
        // callers' size check.
        if (auto xml = juce::parseXML (file))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                values[value->getStringAttribute ("name")] = juce::JSON::fromString (value->getStringAttribute ("val"));

        return values;
    }
}

TEST_F (PluginResourcesTest, FirstRunCreatesTheUserDataAndCopiesTheFactoryPresets)
{
    // Makes sure that the folder found later was made by this start.
    ASSERT_FALSE (userFolder().exists());
    auto resources = createResources (settings, digest);
    ASSERT_NE (resources, nullptr) << vq::PluginResources::getInitialisationError();

    EXPECT_TRUE (resources->initialisedOk());
    EXPECT_TRUE (vq::PluginResources::isInitialised());
    EXPECT_EQ (vq::PluginResources::getInstance(), resources.get());
    EXPECT_TRUE (vq::PluginResources::getInitialisationError().isEmpty());
    EXPECT_TRUE (userFolder().isDirectory());
    EXPECT_EQ (resources->getUserDataFolder(), home.getChildFile ("data/Quenvale/Zor TVX"));
    EXPECT_EQ (resources->getMakerFolder(), home.getChildFile ("data/Quenvale"));
    EXPECT_EQ (vq::getStandaloneUserDataFolder(), resources->getUserDataFolder()); // "standalone.xml" goes there too

    // Every declared preference is in the file with its default, the product's included.
    const auto stored = readPreferencesFile (userFolder().getChildFile ("preferences.xml"));
    // The default is the desktop of whoever runs the test, so the expected path is looked up
    // rather than written down.
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();
    // Four preferences common to the products plus one declared by the test product. A new common
    // preference changes this count.
    EXPECT_EQ (stored.size(), 5u);
    EXPECT_EQ (stored.at ("confirmOverwritingPreset"), juce::var (true));
    EXPECT_EQ (stored.at ("confirmLosingChanges"), juce::var (true));
    EXPECT_EQ (stored.at ("lastDialogDirectory"), juce::var (desktop));
    EXPECT_EQ (stored.at ("showTooltips"), juce::var (true));
    EXPECT_EQ (stored.at ("oversamplingEnabled"), juce::var (0));
    EXPECT_EQ (resources->getPreferences()->get (vq::PluginResources::lastDialogDirectoryId), juce::var (desktop));

    // The user database is a copy of the factory one; the factory one is open read-only.
    auto* user = resources->getUserPresetManager();
    auto* factory = resources->getFactoryPresetManager();
    ASSERT_NE (user, nullptr);
    ASSERT_NE (factory, nullptr);
    EXPECT_TRUE (user->isOpen());
    EXPECT_TRUE (user->isWritable());
    // Stops here on a wrong count, so that the next line does not ask for a bank that is not
    // there.
    ASSERT_EQ (user->getNumBanks(), 1);
    EXPECT_EQ (user->getBankName (0), "Factory Bank");
    EXPECT_TRUE (factory->isOpen());
    EXPECT_FALSE (factory->isWritable());
    EXPECT_EQ (user->getFixedPresetsPerBank(), 0);

    // The archive holds "vector/trash.svg"; a drawable is asked for with a leading slash and
    // without the extension.
    EXPECT_NE (resources->getStuffRepository()->getDrawable ("/vector/trash"), nullptr);
    EXPECT_NE (resources->getCatalog(), nullptr);
    ASSERT_NE (resources->getTooltipWindow(), nullptr);
    EXPECT_FALSE (resources->getTooltipWindow()->isOpaque());
}

TEST_F (PluginResourcesTest, ASecondInitialiseReturnsFalseAndChangesNothing)
{
    auto resources = createResources (settings, digest);
    ASSERT_NE (resources, nullptr);
    auto* preferences = resources->getPreferences();
    auto* user = resources->getUserPresetManager();

    // False means here that there was nothing left to do. It is no failure: the resources stay
    // initialised and the error text stays empty.
    EXPECT_FALSE (resources->initialise());
    EXPECT_TRUE (resources->initialisedOk());
    // The same pointers as before show that nothing was built a second time, so pointers handed
    // out earlier remain valid.
    EXPECT_EQ (resources->getPreferences(), preferences);
    EXPECT_EQ (resources->getUserPresetManager(), user);
    EXPECT_EQ (resources->declareCalls, 1);
    EXPECT_TRUE (vq::PluginResources::getInitialisationError().isEmpty());
}

TEST_F (PluginResourcesTest, RestoresAnEmptyUserDatabaseAndKeepsAFilledOne)
{
    // The blocks below put a database in place before any start has run, so the folder has to be
    // made by hand.
    ASSERT_TRUE (userFolder().createDirectory());

    {
        SCOPED_TRACE ("empty file");
        // A file of zero bytes counts as missing: it is replaced by the factory presets instead of
        // being opened as it is.
        ASSERT_TRUE (userDatabase().create());
        ASSERT_EQ (userDatabase().getSize(), 0);
        auto resources = createResources (settings, digest);
        ASSERT_NE (resources, nullptr);
        ASSERT_EQ (resources->getUserPresetManager()->getNumBanks(), 1);
        EXPECT_EQ (resources->getUserPresetManager()->getBankName (0), "Factory Bank");
    }
    {
        SCOPED_TRACE ("the user's own database");
        // The block before left its copy of the factory presets here. Its resources ended with
        // their scope, so no manager has the file open.
        ASSERT_TRUE (userDatabase().deleteFile());
        ASSERT_TRUE (vq::PresetManager::createDatabase (userDatabase()));
        // A bank name that differs from the factory one shows whether the file was kept or copied
        // over.
        addBank (userDatabase(), "My Bank");
        auto resources = createResources (settings, digest);
        ASSERT_NE (resources, nullptr);
        ASSERT_EQ (resources->getUserPresetManager()->getNumBanks(), 1);
        EXPECT_EQ (resources->getUserPresetManager()->getBankName (0), "My Bank");
    }
    {
        // A damaged database is never written to: it is set aside byte for byte under a
        // dated name, start-up goes on with the factory copy, and the next start is clean.
        SCOPED_TRACE ("a user database that is no database");
        const juce::String garbage ("this is not an SQLite database, but it is the user's file");
        ASSERT_TRUE (userDatabase().replaceWithText (garbage));
        auto resources = createResources (settings, digest);
        ASSERT_NE (resources, nullptr);
        ASSERT_NE (resources->getUserPresetManager(), nullptr);
        EXPECT_TRUE (resources->getUserPresetManager()->isOpen());
        EXPECT_EQ (resources->getUserPresetManager()->getBankName (0), "Factory Bank");
        EXPECT_TRUE (resources->getFactoryPresetManager()->isOpen());
        // Closes the databases before the folder is searched, and frees the process-wide instance
        // for the start further down.
        resources.reset();

        const auto aside = userFolder().findChildFiles (juce::File::findFiles, false, "presets.damaged-*.db");
        ASSERT_EQ (aside.size(), 1);
        // The full text is compared, as this is the user's own data and must survive the move
        // unchanged.
        EXPECT_EQ (aside[0].loadFileAsString(), garbage);

        resources = createResources (settings, digest);
        EXPECT_TRUE (resources->getUserPresetManager()->isOpen());
        // Still one file: the second start found the good copy and set nothing aside.
        EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "presets.damaged-*.db").size(), 1);
    }
}

TEST_F (PluginResourcesTest, AFirstStartOnAFullDiskLeavesNoTruncatedUserDatabase)
{
    // The factory database has to be larger than the limit below, or the copy would fit and the
    // test would prove nothing.
    ASSERT_GT (factoryDatabase().getSize(), 4096);
    ASSERT_TRUE (userFolder().createDirectory());

    {
        // Room for the preferences, not for the copy of the factory presets.
        const ScopedFileSizeLimit limit (4096);
        auto resources = createResources (settings, digest);
        // A user database that could not be made does not stop start-up; its manager exists but
        // stays closed.
        ASSERT_NE (resources, nullptr);
        EXPECT_FALSE (resources->getUserPresetManager()->isOpen());
    }

    // A truncated copy would not be empty, so the next start could take it for the user's own
    // database. Nothing may remain under the final name.
    EXPECT_FALSE (userDatabase().exists());
    // The copy is written under a ".partial" name first, and that file has to go as well when the
    // copy fails.
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*.partial*").size(), 0);

    // The next start with room copies it whole.
    auto resources = createResources (settings, digest);
    ASSERT_NE (resources, nullptr);
    // Equal sizes show that the copy is complete, not merely that it opens.
    EXPECT_EQ (userDatabase().getSize(), factoryDatabase().getSize());
    ASSERT_TRUE (resources->getUserPresetManager()->isOpen());
    ASSERT_EQ (resources->getUserPresetManager()->getNumBanks(), 1);
    EXPECT_EQ (resources->getUserPresetManager()->getBankName (0), "Factory Bank");
}

namespace
{
    /** A user database of the user's own: a bank with three presets. */
    void writeUsersOwnDatabase (const juce::File& database)
    {
        ASSERT_TRUE (vq::PresetManager::createDatabase (database));
        vq::PresetManager manager ("Zor TVX", 0, database);
        ASSERT_TRUE (manager.open (true, false));
        ASSERT_TRUE (manager.insertEmptyBank (0, "My Bank", {}, false));

        for (int i = 0; i < 3; ++i)
        {
            // The content is the bytes of the loop index, so the three presets differ in more than
            // their names.
            const juce::MemoryBlock content (&i, sizeof (i));
            // With -1 as the position the presets read back in the order they were inserted, which
            // the expected name list relies on.
            ASSERT_TRUE (manager.insertPreset (0, -1, "Mine " + juce::String (i), 0, &content, true, false));
        }
    }

    // Flattens the banks and presets into "bank/preset" entries in stored order, so one comparison
    // covers names, number and order.
    juce::String presetNamesOf (vq::PresetManager& manager)
    {
        juce::StringArray names;

        for (int b = 0; b < manager.getNumBanks(); ++b)
            for (int p = 0; p < manager.getNumPresetsInBank (b); ++p)
                names.add (manager.getBankName (b) + "/" + manager.getPresetName (b, p));

        return names.joinIntoString (",");
    }
}

TEST_F (PluginResourcesTest, AStartOnAFullDiskKeepsTheUsersDatabaseAsItIs)
{
    ASSERT_TRUE (userFolder().createDirectory());
    writeUsersOwnDatabase (userDatabase());
    juce::MemoryBlock before;
    // Taken after the helper has closed its manager, so these are the finished bytes of the file.
    ASSERT_TRUE (userDatabase().loadFileAsData (before));

    {
        // SQLite finds no space for the write probe's journal; the factory copy (should one be
        // tried) finds none either.
        const zor::test::ScopedFullDiskSqlite fullDisk (userFolder());
        const ScopedFileSizeLimit limit (4096);
        auto resources = createResources (settings, digest);
        ASSERT_NE (resources, nullptr) << vq::PluginResources::getInitialisationError();
        auto* user = resources->getUserPresetManager();
        EXPECT_FALSE (user->isOpen());
        // The cause matters: a database judged to be damaged would be set aside, whereas a full
        // disk says nothing about its content and must leave it in place.
        EXPECT_EQ (user->getLastProblem(), vq::PresetManager::Problem::diskFull) << user->getLastError();
        // Proves that start-up did try to write and was refused, so the result above comes from
        // the simulated full disk and not from something else.
        EXPECT_GT (zor::test::ScopedFullDiskSqlite::writesRefused(), 0);
        // The factory database lies in the shared folder, outside the folder where writes are
        // refused.
        EXPECT_TRUE (resources->getFactoryPresetManager()->isOpen());
    }

    // Byte for byte where it was; nothing set aside, no copy beside it.
    juce::MemoryBlock after;
    ASSERT_TRUE (userDatabase().loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the user database changed";
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "presets.damaged-*").size(), 0);
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "*.partial").size(), 0);

    // The next start with room has every preset of the user.
    auto resources = createResources (settings, digest);
    ASSERT_NE (resources, nullptr);
    auto* user = resources->getUserPresetManager();
    ASSERT_TRUE (user->isWritable()) << user->getLastError();
    EXPECT_EQ (presetNamesOf (*user), "My Bank/Mine 0,My Bank/Mine 1,My Bank/Mine 2");
}

TEST_F (PluginResourcesTest, AStartWhileAnotherProcessWritesTheDatabaseGetsTheUserPresets)
{
    ASSERT_TRUE (userFolder().createDirectory());
    writeUsersOwnDatabase (userDatabase());
    juce::MemoryBlock before;
    ASSERT_TRUE (userDatabase().loadFileAsData (before));

    // The connection comes back through a reference because googletest's ASSERT macros need a
    // function that returns void.
    auto holdTheFile = [this] (sqlite3*& other)
    {
        ASSERT_EQ (sqlite3_open_v2 (userDatabase().getFullPathName().toRawUTF8(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // An exclusive transaction keeps other connections from writing, and with a rollback
        // journal from reading too, until it ends.
        ASSERT_EQ (sqlite3_exec (other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    };

    {
        SCOPED_TRACE ("held for a moment");
        sqlite3* other = nullptr;
        holdTheFile (other);
        // Ends the transaction 400 ms later from a thread of its own, while the main thread is
        // inside start-up. Start-up has to wait for the lock instead of giving up at once.
        std::thread releaser ([other] {
            std::this_thread::sleep_for (std::chrono::milliseconds (400));
            sqlite3_exec (other, "ROLLBACK", nullptr, nullptr, nullptr);
        });

        auto resources = createResources (settings, digest);
        // Joined before the first ASSERT: a failed one returns from the test, and destroying a
        // thread that is still joinable ends the whole process. The connection can be closed only
        // after this, since the thread uses it.
        releaser.join();
        sqlite3_close (other);
        ASSERT_NE (resources, nullptr);
        auto* user = resources->getUserPresetManager();
        ASSERT_TRUE (user->isWritable()) << user->getLastError();
        EXPECT_EQ (presetNamesOf (*user), "My Bank/Mine 0,My Bank/Mine 1,My Bank/Mine 2");
    }
    {
        SCOPED_TRACE ("held for the whole start");
        sqlite3* other = nullptr;
        holdTheFile (other);
        before.reset(); // loadFileAsData appends
        // Taken again because the start in the block above opened the database for writing.
        ASSERT_TRUE (userDatabase().loadFileAsData (before));
        auto resources = createResources (settings, digest);
        // The lock is held for the whole start, so the wait has to end at some point; start-up
        // then goes on without the user's presets.
        ASSERT_NE (resources, nullptr);
        auto* user = resources->getUserPresetManager();
        EXPECT_FALSE (user->isOpen());
        // Like a full disk, a busy file must not pass for a damaged one, or another process would
        // lose the database it is working on.
        EXPECT_EQ (user->getLastProblem(), vq::PresetManager::Problem::busy) << user->getLastError();
        // Only the fixed beginning of the message is compared.
        EXPECT_TRUE (user->getLastError().startsWith ("The database of presets is busy: ")) << user->getLastError();
        // Nothing was written in this transaction, so ending it leaves the file's bytes alone and
        // the comparison below judges start-up only.
        sqlite3_exec (other, "ROLLBACK", nullptr, nullptr, nullptr);

        sqlite3_close (other);

        juce::MemoryBlock after;
        ASSERT_TRUE (userDatabase().loadFileAsData (after));
        EXPECT_TRUE (after == before) << "the user database changed";
        EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "presets.damaged-*").size(), 0);
    }
}

TEST_F (PluginResourcesTest, StartUpRemovesTheTemporaryCopiesInterruptedWritesLeft)
{
    ASSERT_TRUE (userFolder().createDirectory());
    // Dates the files half a minute back, so that they are plainly older than the start that finds
    // them.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (30);
    // Makes "initial.bin" one of the product's own files. This has to happen before the resources
    // are created, as they receive the settings then.
    settings.userDataFileNames.add ("initial.bin");

    auto leave = [&] (const juce::String& name)
    {
        const auto file = userFolder().getChildFile (name);
        // EXPECT is used instead of ASSERT because this lambda returns a file, and ASSERT works
        // only where nothing is returned.
        EXPECT_TRUE (file.replaceWithText ("half"));
        EXPECT_TRUE (file.setLastModificationTime (before));
        return file;
    };

    // Each name is that of one of the product's files with "_temp" and some characters before the
    // extension; ".initial_tempdeadbeef.bin" has a leading dot besides.
    const juce::File leftovers[] = { leave ("preferences_temp5f3a.xml"), leave ("standalone_temp12.xml"),
                                     leave (".initial_tempdeadbeef.bin"), leave ("presets_temp7.db") };
    // Has the form of a temporary copy, but "my notes.xml" is not a file of the product, so it
    // belongs to the user and stays.
    const auto usersOwn = leave ("my notes_temp1.xml");
    // Starts with the name of the product's database but has no "_temp" part, so it stays too.
    const auto backup = leave ("presets_backup.db");

    auto resources = createResources (settings, digest);
    ASSERT_NE (resources, nullptr) << vq::PluginResources::getInitialisationError();

    for (auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFileName();

    EXPECT_TRUE (usersOwn.exists());
    EXPECT_TRUE (backup.exists());
    EXPECT_TRUE (resources->getUserPresetManager()->isOpen());
}

TEST_F (PluginResourcesTest, WithoutRestoringAMissingUserDatabaseStartsEmpty)
{
    settings.setRestoreUserPresetDatabase (false).setFixedPresetSlotsPerBank (128);
    // With restoring turned off no factory copy is needed, so start-up has to manage without that
    // file.
    factoryDatabase().deleteFile();

    auto resources = createResources (settings, digest);
    ASSERT_NE (resources, nullptr);
    // A new database is created in place of the missing one.
    EXPECT_TRUE (userDatabase().existsAsFile());
    EXPECT_TRUE (resources->getUserPresetManager()->isOpen());
    EXPECT_EQ (resources->getUserPresetManager()->getFixedPresetsPerBank(), 128);

    // A factory database that does not open leaves its manager closed; start-up goes on.
    ASSERT_NE (resources->getFactoryPresetManager(), nullptr);
    EXPECT_FALSE (resources->getFactoryPresetManager()->isOpen());
}

TEST_F (PluginResourcesTest, ADifferentInstalledVersionNamesTheInstallerToRun)
{
    struct Case { const char* installed; const char* installer; };

    // The installer named is that of the later version: 1.0.4 beats the running 1.0.3, while 1.0.2
    // and an empty version lose to it.
    for (const auto& c : { Case { "1.0.4", "1.0.4" }, Case { "1.0.2", "1.0.3" }, Case { "", "1.0.3" } })
    {
        SCOPED_TRACE (c.installed);
        writeInstalledVersion (c.installed);
        expectFailure (juce::String ("Zor TVX cannot be loaded because this is version 1.0.3, while the latest "
                                     "version installed on your system is ")
                       + c.installed + ".\n\nRun the Zor TVX " + c.installer + " installer to fix the problem.");
    }
}

TEST_F (PluginResourcesTest, ABrokenInstallationIsReported)
{
    const juce::String corrupted ("Installation seems to be corrupted.\nRe-run the installer to fix the problem.");
    const auto info = shared.getChildFile ("installation-info.xml");

    {
        SCOPED_TRACE ("no installation record");
        // The blocks of this test share one installation and damage it further step by step, so
        // their order matters.
        ASSERT_TRUE (info.deleteFile());
        expectFailure (corrupted);
    }
    {
        SCOPED_TRACE ("installation record that is no XML");
        ASSERT_TRUE (info.replaceWithText ("installedVersion = 1.0.3"));
        expectFailure (corrupted);
    }
    {
        // Not an empty version: the record names none at all.
        SCOPED_TRACE ("installation record without installedVersion");
        ASSERT_TRUE (info.replaceWithText ("<installation/>"));
        expectFailure ("Installation seems to be corrupted: \"installation-info.xml\" names no installed version.\n"
                       "Re-run the installer to fix the problem.");
    }
    {
        SCOPED_TRACE ("installation record in the place of a folder");
        ASSERT_TRUE (info.deleteFile());
        // A folder with the record's name exists but cannot be read as a file, so a mere check for
        // existence would not catch this.
        ASSERT_TRUE (info.createDirectory());
        expectFailure (corrupted);
    }
    {
        SCOPED_TRACE ("no shared data folder");
        // The record vanishes along with the folder, yet the message is about the folder: that
        // check comes before the record is read.
        ASSERT_TRUE (sharedRoot.getFile().deleteRecursively());
        expectFailure ("Unable to access this folder:\n" + shared.getFullPathName()
                       + "\nRepeat installation to fix the problem");
    }
}

TEST_F (PluginResourcesTest, AFailedSkinOrUserFolderStopsStartUp)
{
    {
        SCOPED_TRACE ("skin archive with another digest");
        const auto archive = shared.getChildFile ("box_main.bin");
        ASSERT_TRUE (archive.appendText ("x"));
        // Made directly and not through createResources, which would delete the failed resources
        // before they could be examined.
        auto resources = std::make_unique<TestProductResources> (settings, digest);
        EXPECT_FALSE (resources->initialise());
        EXPECT_FALSE (resources->initialisedOk());
        EXPECT_EQ (resources->getStuffRepository(), nullptr);
        EXPECT_EQ (resources->getPreferences(), nullptr); // later steps never ran
        EXPECT_FALSE (vq::PluginResources::isInitialised());
        EXPECT_EQ (vq::PluginResources::getInitialisationError(), "unable to load: " + archive.getFullPathName());
    }
    {
        SCOPED_TRACE ("user data folder that cannot be made");
        // Folders cannot be created under /proc, not even by root, so this fails whoever runs the
        // test. The archive is still altered from the block above, but the error names the user
        // folder, so that folder is checked before the skin is loaded.
        settings.baseFolder = juce::File ("/proc/zor-no-such-folder");
        expectFailure ("Unable to create or access this folder:\n" + userFolder().getFullPathName());
    }
}

TEST (PluginResources, TheFirstInstanceIsTheProcessWideOne)
{
    // Also shows that no earlier test left its resources alive.
    EXPECT_EQ (vq::PluginResources::getInstance(), nullptr);
    {
        vq::PluginResources::Settings elsewhere;
        elsewhere.baseFolder = juce::File ("/tmp/zor-never-made");
        vq::PluginResources first (elsewhere);
        {
            vq::PluginResources second ({});
            EXPECT_EQ (vq::PluginResources::getInstance(), &first);
        }
        // Destroying a later instance must not clear the pointer to the first.
        EXPECT_EQ (vq::PluginResources::getInstance(), &first);
        EXPECT_FALSE (vq::PluginResources::isInitialised()); // it exists, but never started up

        // Resources that did not start up do not decide where "standalone.xml" goes.
        EXPECT_EQ (vq::getStandaloneUserDataFolder(), vq::PluginResources::Settings().getUserDataFolder());
    }
    EXPECT_EQ (vq::PluginResources::getInstance(), nullptr);
    EXPECT_FALSE (vq::PluginResources::isInitialised());
}

TEST (PluginResources, TooltipWindowFollowsTheSetting)
{
    // Never initialised: the tooltip window does not depend on a completed start.
    vq::PluginResources resources ({});
    // Declared after `resources` and so destroyed before it. By then the last call has removed the
    // window that was using it.
    juce::LookAndFeel_V4 look;

    resources.setTooltipsShown (true, &look);
    auto* window = resources.getTooltipWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (&window->getLookAndFeel(), &look);
    EXPECT_FALSE (window->isOpaque());

    resources.setTooltipsShown (true, nullptr);
    // A repeated call keeps the existing window, so pointers to it stay valid until tooltips are
    // turned off.
    EXPECT_EQ (resources.getTooltipWindow(), window);

    resources.setTooltipsShown (false, nullptr);
    EXPECT_EQ (resources.getTooltipWindow(), nullptr);
}

TEST (PluginResources, FoldersFollowTheDataHomeAndTheExecutable)
{
    {
        ScopedEnvironment dataHome ("XDG_DATA_HOME", "/tmp/zor-data-home");
        EXPECT_EQ (vq::PluginResources::Settings().getUserDataFolder(), juce::File ("/tmp/zor-data-home/Quenvale/Zor TVX"));
    }
    {
        // Without a data home, or with a relative one, the data lies under $HOME.
        zor::test::TempFolder home;
        ScopedEnvironment homeVariable ("HOME", home.getFile().getFullPathName());
        const auto expected = home.getChildFile (".local/share/Quenvale/Zor TVX");

        // The cast gives both list entries the same type, which the braced list needs; null stands
        // for a variable that is not set.
        for (const char* dataHomeValue : { (const char*) nullptr, "relative/data" })
        {
            ScopedEnvironment dataHome ("XDG_DATA_HOME", dataHomeValue);
            EXPECT_EQ (vq::PluginResources::Settings().getUserDataFolder().getFullPathName(), expected.getFullPathName()) << (dataHomeValue != nullptr ? dataHomeValue : "unset");
        }
    }

    // The variable would take precedence over the location of the executable, so it has to be gone
    // for the check below.
    unsetenv (vq::PluginResources::sharedDataEnvironmentVariable);
    // Two steps up: from the binary to its folder, and from there to the prefix, as
    // <prefix>/bin/name gives <prefix>.
    const auto prefix = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
    EXPECT_EQ (vq::PluginResources::Settings().getSharedDataFolder(), prefix.getChildFile ("share/Quenvale/Zor TVX"));

    vq::PluginResources::Settings settings;
    // Off unless asked for, and then an empty File rather than some default path.
    EXPECT_EQ (settings.getSharedDocumentsFolder(), juce::File());
    settings.useSharedDocumentsFolder = true;
    EXPECT_EQ (settings.getSharedDocumentsFolder(),
               juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory).getChildFile ("Quenvale/Zor TVX"));
}

TEST_F (PluginResourcesTest, EveryStartUpLineStartsWithTheProductsName)
{
    // Refused start-up files are set aside with a line each; so is a failed start.
    ASSERT_TRUE (userFolder().createDirectory());
    // Breaks off in the middle of a tag, as an interrupted write would leave it, so the XML does
    // not parse.
    ASSERT_TRUE (userFolder().getChildFile ("preferences.xml").replaceWithText ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE"));
    ASSERT_TRUE (userDatabase().replaceWithText ("this is not an SQLite database"));

    testing::internal::CaptureStderr();
    auto resources = createResources (settings, digest);
    // Released before the second start, which needs the databases closed and the process-wide
    // instance free.
    resources.reset();
    // Differs from the running version 1.0.3, so the next start fails and prints its own line.
    writeInstalledVersion ("0.9");
    createResources (settings, digest);
    const juce::String printed (testing::internal::GetCapturedStderr());

    const auto lines = juce::StringArray::fromLines (printed.trim());
    // One line for each of the two refused files and one for the failed start; further lines are
    // allowed if they carry the product's name too.
    EXPECT_GE (lines.size(), 3) << printed;

    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("Zor TVX")) << line;

    EXPECT_TRUE (printed.contains ("preferences.xml")) << printed;
    EXPECT_TRUE (printed.contains ("presets.db")) << printed;
}
