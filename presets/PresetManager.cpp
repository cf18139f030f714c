/*
 * Keeps the banks and presets of a SQLite file as a model in memory and answers by bank position
 * and slot number. Names, flags and ids come from that model, while preset content is read from
 * the file on request. A change writes its rows in a transaction, loads a fresh model inside it,
 * commits, and then swaps that model in. Getters take a read lock; opening, reloading and row
 * changes take the write lock, and notifications raised inside a write scope wait until it ends.
 * While the store is closed the getters answer as if there were no banks. XML work is passed to
 * the interchange.
 */
#include "presets/PresetManager.h"

#include "framework/base/SeparatedStringList.h"
#include "presets/SqlStatement.h"

namespace vq
{
    namespace
    {
        // Gives the getters that return a reference an object to refer to when no bank or preset
        // matches. It is static so that it outlives the call; a local string would leave the
        // caller with a dangling reference.
        const juce::String& emptyString()
        {
            static const juce::String empty;
            return empty;
        }
    }

    //==============================================================================
    PresetManager::PresetManager (const juce::String& product, int fixedSlots, const juce::File& file)
        : productName (product), fixedPresetsPerBank (juce::jmax (0, fixedSlots)), databaseFile (file), store (file),
          interchange (product, fixedPresetsPerBank)
    {
    }

    // The database is closed while the listener list and the rest of the members still exist,
    // because close() calls the listeners, and outside a write scope it does so at once.
    PresetManager::~PresetManager()
    {
        interchange.clearContentConverters();
        close();
        availabilityEvaluator.reset();
        interchange.setImportAdapter (nullptr);
    }

    // Replaces whatever database is open. If the new one fails to open or load, the store ends up
    // closed and the previous database is not reopened. `notify` governs just the announcement of
    // the opening: closing a previously open database is announced regardless.
    bool PresetManager::open (bool shouldBeWritable, bool notify)
    {
        const WriteScope scope (*this);

        if (store.isOpen())
            close();

        // Cleared after the close and before the first step that can fail, so that a later
        // getLastError() speaks of this attempt and not of an earlier one.
        store.setLastError ({}, Problem::none);

        if (! store.open (shouldBeWritable, userVersion))
            return false;

        // Everything the open writes (the probe, the added bank columns, the slot repair and the
        // renumbered bank positions) is one transaction, committed only once the model has
        // loaded: a file the open then refuses keeps every byte.
        if (! migrateAndLoad_())
        {
            // By now migrateAndLoad_() has returned and its transaction object is gone, so the
            // uncommitted work has been rolled back before the connection is closed.
            store.close();
            return false;
        }

        // A store.getConnection() setting, which has no effect inside a transaction.
        sql::exec (store.getConnection(), "PRAGMA foreign_keys = 1");

        if (notify)
        {
            // The write scope of this method is still held here, so both notices are queued and go
            // out when it ends. If an earlier database was closed above, its closing notices stand
            // ahead of them in the queue.
            broadcast_ ("pm_do", {});
            callListeners_ ([this] (Listener& l) { l.databaseOpened (this); });
        }

        return true;
    }

    // Brings an opened file up to the form loadModel_() expects and then loads it. The order
    // matters: the added columns are named in the bank query, and the slots are repaired before
    // presets are placed by their index. Returning false at any step destroys the transaction and
    // with it everything written so far.
    bool PresetManager::migrateAndLoad_()
    {
        std::unique_ptr<PresetStore::Transaction> transaction; // rolls back unless committed

        // Without write access no transaction is started here, and reload() then opens a reading
        // one of its own. With one started here, reload() finds it and joins it.
        if (store.isWritable())
        {
            transaction = std::make_unique<PresetStore::Transaction> (store.getConnection(), PresetStore::Transaction::forChange);

            if (! transaction->hasStarted())
                return store.failSql ("The database cannot be written", transaction->getResultCode());

            // Writes the version back unchanged. The value is of no interest; the point is that a
            // file that refuses writes fails here, before anything else is attempted.
            if (! setUserVersion (getUserVersion()))
                return store.failSql ("The database cannot be written");
        }

        // The default for existing banks is 65539, which is 0x010003 (65536 + 3), the same number
        // as PresetInterchange::productVersionCode. The result of the statement is not tested
        // here: if the column is still missing, the bank query of loadModel_() cannot be prepared
        // and the load fails.
        if (! PresetStore::columnExists (store.getConnection(), "banks", "created_with_version_code"))
            sql::exec (store.getConnection(), "ALTER TABLE banks ADD COLUMN created_with_version_code INTEGER NOT NULL DEFAULT '65539'");

        if (! PresetStore::columnExists (store.getConnection(), "banks", "allow_condition"))
            sql::exec (store.getConnection(), "ALTER TABLE banks ADD COLUMN allow_condition TEXT NOT NULL DEFAULT ''");

        // Needed just for a fixed slot count, where each bank has the same number of slots. An
        // error the store has already recorded is kept, since it is more exact than the general
        // text used otherwise.
        if (fixedPresetsPerBank > 0 && ! store.repairSlots (fixedPresetsPerBank))
            return store.getLastError().isNotEmpty() ? false : store.fail ("The preset slots are inconsistent");

        if (! reload())
            return false;

        // reload() has already put the new model in place at this point. If the commit fails,
        // open() closes the store, and bankAt_() then hides that model from the getters.
        if (transaction != nullptr && ! transaction->commit())
            return store.failSql ("The database cannot be written", transaction->getResultCode());

        return true;
    }

    // Closing twice is harmless to listeners: the second call finds the store closed and announces
    // nothing. The model is left in memory, and the getters hide it by testing store.isOpen().
    // Listeners are told after the store has closed, so one that is called directly from here and
    // asks for the number of banks gets 0.
    void PresetManager::close()
    {
        const bool wasOpen = store.isOpen();
        store.close();

        if (! wasOpen)
            return;

        broadcast_ ("pm_dc", {});
        callListeners_ ([this] (Listener& l) { l.databaseClosing (this); });
    }

    bool PresetManager::isOpen() const noexcept        { return store.isOpen(); }
    bool PresetManager::isWritable() const noexcept    { return store.isWritable(); }
    bool PresetManager::hasOpenTransaction() const     { return store.hasOpenTransaction(); }

    // Returns a copy taken under the read lock, because a change on another thread can replace the
    // text while it is being read.
    juce::String PresetManager::getLastError() const
    {
        const juce::ScopedReadLock sl (lock);
        return store.getLastError();
    }

    PresetManager::Problem PresetManager::getLastProblem() const
    {
        const juce::ScopedReadLock sl (lock);
        return store.getLastProblem();
    }

    int PresetManager::getUserVersion()                { return store.getUserVersion(); }
    bool PresetManager::setUserVersion (int version)   { return store.setUserVersion (version); }

    //==============================================================================
    void PresetManager::addListener (Listener* l)      { listeners.add (l); }
    void PresetManager::removeListener (Listener* l)   { listeners.remove (l); }

    // Ends one level of a write scope; the calling thread must hold the write lock. Scopes nest:
    // open() at depth 1 calls reload() at depth 2, and leaving reload() brings the depth to 1 with
    // the queue untouched. Only when open() leaves and the depth reaches 0 are the notifications
    // taken out and run.
    void PresetManager::leaveWrite_()
    {
        // A local list, taken while the lock is still held. A notification that starts another
        // write scope can thus fill pendingNotifications again without disturbing the loop below.
        std::vector<std::function<void()>> due;

        if (--writeDepth == 0)
            due.swap (pendingNotifications);

        lock.exitWrite();

        // Run after the lock is released, in the order they were queued. Listeners may therefore
        // call back into the manager or wait for another thread that needs the lock, which could
        // deadlock if it were still held.
        for (auto& notification : due)
            notification();
    }

    void PresetManager::notify_ (std::function<void()> notification)
    {
        // Inside a scope of the write lock (only its holder gets here then) the notification
        // waits until the lock is released; close() and the destructor, which take no lock,
        // notify at once.
        if (writeDepth > 0 && lock.tryEnterWrite())
        {
            // Tested again under the lock, since the first test was made without it: another
            // thread's scope may have ended in between. In that case nobody would be left to empty
            // the queue, so the notification is run directly instead.
            const bool queued = writeDepth > 0;

            if (queued)
                pendingNotifications.push_back (std::move (notification));

            lock.exitWrite();

            if (queued)
                return;
        }

        // Calling an empty std::function throws, so an empty one is ignored.
        if (notification != nullptr)
            notification();
    }

    // Sends a word and its numbers as one text with ';' as separator. The text is joined now and
    // captured by value, so a delayed delivery still carries the numbers as they were at the time
    // of the call.
    void PresetManager::broadcast_ (const char* word, const std::vector<int>& numbers)
    {
        SeparatedStringList items ({}, ';');
        items.add (juce::String (word));

        for (auto n : numbers)
            items.add (n);

        notify_ ([this, message = items.join()] { sendActionMessage (message); });
    }

    // g++ 12 reports a false dangling pointer for the iterator that juce::ListenerList links
    // into itself during a call (it is unlinked before the call returns).
   #if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wdangling-pointer"
   #endif
    // Wraps a listener call for notify_(). As it may run after the caller has returned, `call` is
    // moved into the closure, and the functions passed in must not capture locals by reference.
    // The listener list is read on delivery, so a listener removed before then is not called.
    void PresetManager::callListeners_ (std::function<void (Listener&)> call)
    {
        notify_ ([this, call = std::move (call)] { listeners.call ([&] (Listener& l) { call (l); }); });
    }
   #if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic pop
   #endif

    //==============================================================================
    const PresetManager::BankEntry* PresetManager::bankAt_ (int bank) const
    {
        // Turns a position into its model entry, or nullptr when the store is closed or the
        // position is out of range. The caller must hold the lock for as long as it uses the
        // pointer, because a reload replaces the entries.
        if (! store.isOpen() || ! juce::isPositiveAndBelow (bank, bankIdsByPosition.size()))
            return nullptr;

        // Positions map to ids and ids to entries, so two lookups are needed. A position that
        // loadModel_() could not fill holds id 0 and normally finds no entry.
        const auto found = banks.find (bankIdsByPosition.getUnchecked (bank));
        return found == banks.end() ? nullptr : &found->second;
    }

    // Resolves a bank position and slot number; the caller holds the lock. `entry` is set just
    // when the slot's id belongs to a loaded preset row. In a bank with fixed slots an index
    // without a row holds id 0, so `entry` stays null there, whereas a row without content has an
    // entry whose contentId is 0.
    PresetManager::Slot PresetManager::slotAt_ (int bank, int preset) const
    {
        Slot slot;

        if (auto* entry = bankAt_ (bank))
        {
            if (juce::isPositiveAndBelow (preset, entry->presetIds.size()))
            {
                slot.presetId = entry->presetIds.getUnchecked (preset);
                const auto found = presets.find (slot.presetId);

                if (found != presets.end())
                    slot.entry = &found->second;
            }
        }

        return slot;
    }

    // Makes any number a valid position for inserting a bank. The count itself is allowed and
    // means the end: with 3 banks, 0 to 3 stay as they are, while -1 and 7 both become 3.
    int PresetManager::clampBankPosition_ (int position) const
    {
        const int count = bankIdsByPosition.size();
        return position < 0 || position > count ? count : position;
    }

    int PresetManager::getNumBanks() const
    {
        const juce::ScopedReadLock sl (lock);
        return ! store.isOpen() ? 0 : bankIdsByPosition.size();
    }

    const juce::String& PresetManager::getBankName (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr ? entry->name : emptyString();
    }

    // -1 stands for "no such bank", as it does in getBankId() and getPresetId().
    int PresetManager::getBankCreatedWithVersionCode (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr ? entry->createdWithVersionCode : -1;
    }

    juce::String PresetManager::getBankAllowCondition (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr ? entry->allowCondition : juce::String();
    }

    juce::int64 PresetManager::getBankId (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        return bankAt_ (bank) != nullptr ? bankIdsByPosition.getUnchecked (bank) : -1;
    }

    bool PresetManager::isBankAvailable (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr && entry->available;
    }

    // A bank that does not exist counts as empty. With `requireEmptyName` a bank that has been
    // given a name is not empty, even when it holds no presets.
    bool PresetManager::isBankEmpty (int bank, bool requireEmptyName) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);

        if (entry == nullptr)
            return true;

        if (requireEmptyName && entry->name.isNotEmpty())
            return false;

        // With variable slots the list has one place per preset row, so an empty list is the whole
        // test. Rows without content count as presets here.
        if (fixedPresetsPerBank == 0)
            return entry->presetIds.isEmpty();

        // With fixed slots the list has its full length even in an unused bank, so its size says
        // nothing. The bank is empty when no slot leads to a preset with content: one slot with
        // contentId 5 among otherwise unfilled ones is enough to return false.
        for (int i = 0; i < entry->presetIds.size(); ++i)
            if (auto* preset = slotAt_ (bank, i).entry; preset != nullptr && preset->contentId != 0)
                return false;

        return true;
    }

    // For a fixed slot count this is the number of slots, filled or not; use isPresetEmpty() to
    // tell them apart.
    int PresetManager::getNumPresetsInBank (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = bankAt_ (bank);
        return entry != nullptr ? entry->presetIds.size() : 0;
    }

    const juce::String& PresetManager::getPresetNameReference (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = slotAt_ (bank, preset).entry;
        return entry != nullptr ? entry->name : emptyString();
    }

    int PresetManager::getPresetFlag (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = slotAt_ (bank, preset).entry;
        return entry != nullptr ? entry->flag : 0;
    }

    // Searches the banks in order of position for the slot that lists the id. `bank` and `preset`
    // are written only on success. A preset row that loadModel_() left out of the slot lists is
    // not found.
    bool PresetManager::findPresetById (juce::int64 presetId, int& bank, int& preset) const
    {
        const juce::ScopedReadLock sl (lock);

        // 0 marks an unfilled slot in the lists, so searching for it would report the first
        // unfilled slot as a match.
        if (! store.isOpen() || presetId == 0)
            return false;

        for (int b = 0; b < bankIdsByPosition.size(); ++b)
        {
            if (auto* entry = bankAt_ (b))
            {
                const int slot = entry->presetIds.indexOf (presetId);

                if (slot >= 0)
                {
                    bank = b;
                    preset = slot;
                    return true;
                }
            }
        }

        return false;
    }

    // True also for a bank or slot that does not exist, so a false result guarantees that the
    // model has a preset with content there.
    bool PresetManager::isPresetEmpty (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        auto* entry = slotAt_ (bank, preset).entry;
        return entry == nullptr || entry->contentId == 0;
    }

    juce::String PresetManager::getPresetName (int bank, int preset) const
    {
        return getPresetNameReference (bank, preset);
    }

    // An unfilled slot gives -1, not the 0 held in the slot list. A preset row without content
    // still has its own id, so an id other than -1 does not mean that there is content.
    juce::int64 PresetManager::getPresetId (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);

        if (! store.isOpen() || bankAt_ (bank) == nullptr)
            return -1;

        const auto slot = slotAt_ (bank, preset);
        return slot.entry != nullptr ? slot.presetId : -1;
    }

    bool PresetManager::getPresetContent (int bank, int preset, juce::MemoryBlock& destination) const
    {
        const juce::ScopedReadLock sl (lock);

        if (! store.isOpen())
            return false;

        const auto slot = slotAt_ (bank, preset);
        // readPresetContent() takes the read lock a second time, which juce::ReadWriteLock permits
        // for a thread that already holds it.
        return slot.entry != nullptr && readPresetContent (slot.presetId, destination);
    }

    // Takes the content id from the model and the bytes from the file. The result is false for a
    // closed store, an unknown preset, one without content, or a missing or zero-length content
    // row; `destination` keeps its old bytes in each of these cases.
    bool PresetManager::readPresetContent (juce::int64 presetId, juce::MemoryBlock& destination) const
    {
        const juce::ScopedReadLock sl (lock);

        const auto found = presets.find (presetId);

        if (! store.isOpen() || found == presets.end() || found->second.contentId == 0)
            return false;

        sql::Statement statement (store.getConnection(), "SELECT content FROM presetcontents WHERE contentid = ?1");
        statement.bind (1, found->second.contentId);

        if (! statement.nextRow())
            return false;

        const auto bytes = sqlite3_column_bytes (statement.get(), 0);
        const auto* data = sqlite3_column_blob (statement.get(), 0);

        if (bytes <= 0 || data == nullptr)
            return false;

        // SQLite owns the memory behind `data` and may free it when the statement steps on or is
        // finalised, so the bytes are copied before `statement` goes out of scope.
        destination.replaceAll (data, (size_t) bytes);
        return true;
    }

    //==============================================================================
    bool PresetManager::reload()
    {
        // Reads the file again and replaces the model, or returns false and leaves the model as it
        // was.
        const WriteScope scope (*this);

        if (! store.isOpen())
            return false;

        // Read in one transaction of its own unless a change's is open, so that the model is
        // what one moment of the file holds, even while another process changes it.
        std::unique_ptr<PresetStore::Transaction> transaction;

        // SQLite reports autocommit as non-zero when no transaction is open. Otherwise the load
        // takes part in the open one, and committing is left to whoever started it.
        if (sqlite3_get_autocommit (store.getConnection()) != 0)
        {
            // A writable store needs a transaction for changes even to read, because loadModel_()
            // may correct bank positions on the way.
            transaction = std::make_unique<PresetStore::Transaction> (store.getConnection(), store.isWritable() ? PresetStore::Transaction::forChange
                                                                                                          : PresetStore::Transaction::forReading);

            if (! transaction->hasStarted())
                return store.failSql ("Cannot read the banks and presets", transaction->getResultCode());
        }

        // Filled apart from the current model, so that a load that breaks off halfway leaves the
        // getters with the complete old one.
        Model model;

        if (! loadModel_ (model))
            return false;

        if (transaction != nullptr && ! transaction->commit())
            return store.failSql ("Cannot read the banks and presets", transaction->getResultCode());

        // Applied after a commit of its own, so that corrected bank positions are in the file
        // before the getters show them.
        applyModel_ (std::move (model));
        return true;
    }

    // Fills `model` from the open store without touching the current one. Banks come first, each
    // with a slot list of zeros; then each preset row puts its id into the list of its bank. When
    // the store is writable the caller must have a transaction open, since bank positions may be
    // rewritten.
    bool PresetManager::loadModel_ (Model& model)
    {
        auto& loadedBanks = model.banks;
        auto& loadedPresets = model.presets;
        auto& positions = model.bankIdsByPosition;
        const auto failed = [this] { return store.failSql ("Cannot read the banks and presets"); };

        int bankCount = 0;

        {
            sql::Statement count (store.getConnection(), "SELECT COUNT(1) FROM banks");

            if (! count.nextRow())
                return failed();

            bankCount = juce::jmax (0, count.columnInt (0));
        }

        positions.insertMultiple (0, 0, bankCount);
        // Collects the banks whose stored index differs from their place in the order. They are
        // written after the query below has finished, because changing rows that a running SELECT
        // is still reading can affect what it returns.
        juce::Array<std::pair<juce::int64, int>> renumber;

        {
            sql::Statement bankQuery (store.getConnection(), "SELECT bankid, bankindex, name, created_with_version_code, allow_condition "
                                                  "FROM banks ORDER BY bankindex, bankid");

            if (! bankQuery.isValid())
                return failed();

            for (int k = 0; k < bankCount; ++k)
            {
                if (! bankQuery.nextRow())
                {
                    if (bankQuery.failed())
                        return failed();

                    break;
                }

                const auto bankId = bankQuery.columnInt64 (0);

                // The model uses the place in the sorted order, not the stored index. Stored
                // indexes 0, 2 and 5 become positions 0, 1 and 2, and the last two banks are noted
                // for correction. Without write access the model is numbered the same way and the
                // file keeps its indexes.
                if (bankQuery.columnInt64 (1) != k && store.isWritable())
                    renumber.add ({ bankId, k });

                BankEntry entry;
                entry.name = bankQuery.columnText (2);
                entry.createdWithVersionCode = bankQuery.columnInt (3);
                entry.allowCondition = bankQuery.columnText (4);
                // A starting value that applyModel_() has evaluated straight after the swap.
                // refreshBankAvailability() compares with it, so a freshly loaded bank whose
                // condition is not met counts as a change.
                entry.available = true;

                int slots = fixedPresetsPerBank;

                if (slots == 0)
                {
                    // With variable slots a bank gets as many slots as it has rows. Rows with
                    // indexes 0, 1 and 5 give 3 slots: 0 and 1 are filled, slot 2 stays 0, and the
                    // row at 5 is not listed.
                    sql::Statement countSlots (store.getConnection(), "SELECT COUNT(1) FROM presets WHERE bankid = ?1");
                    countSlots.bind (1, bankId);

                    if (! countSlots.nextRow())
                        return failed();

                    slots = juce::jmax (0, countSlots.columnInt (0));
                }

                entry.presetIds.insertMultiple (0, 0, slots);
                loadedBanks[bankId] = std::move (entry);
                positions.set (k, bankId);
            }
        }

        for (auto& [bankId, position] : renumber)
            setBankIndexRow (bankId, position);

        {
            sql::Statement presetQuery (store.getConnection(), "SELECT presetid, bankid, presetindex, name, contentid, flag FROM presets");

            if (! presetQuery.isValid())
                return failed();

            while (presetQuery.nextRow())
            {
                PresetEntry entry;
                const auto presetId = presetQuery.columnInt64 (0);
                const auto bankId = presetQuery.columnInt64 (1);
                const auto index = presetQuery.columnInt64 (2);
                // A NULL content id becomes 0, the model's sign for a preset without content.
                entry.contentId = presetQuery.columnIsNull (4) ? 0 : presetQuery.columnInt64 (4);

                // Name and flag are taken over just for presets with content. A row without
                // content keeps the entry's default values, whatever its columns hold.
                if (entry.contentId != 0)
                {
                    entry.name = presetQuery.columnText (3);
                    entry.flag = presetQuery.columnInt (5);
                }

                // Stored even if the row finds no slot below. Such a preset can still be reached
                // by its id, for example through createPresetXmlForId(), but not by position.
                loadedPresets[presetId] = std::move (entry);

                // Rows of unknown banks or outside their bank's slots stay out of the slot lists.
                const auto bank = loadedBanks.find (bankId);

                // The index is compared as a 64-bit number before the cast, so a huge value cannot
                // wrap round into a valid slot. If two rows of a bank have the same index, the one
                // read last takes the slot.
                if (bank != loadedBanks.end() && index >= 0 && index < bank->second.presetIds.size())
                    bank->second.presetIds.set ((int) index, presetId);
            }

            // nextRow() returns false at the end and on an error alike, so the loop alone cannot
            // tell a complete list from one cut short.
            if (presetQuery.failed())
                return failed();
        }

        return true;
    }

    // Swaps in the loaded model; the old content moves into `model` and is destroyed with it. The
    // caller must hold the write lock. Availability is worked out here because the loaded entries
    // have not met the evaluator yet.
    void PresetManager::applyModel_ (Model&& model)
    {
        banks.swap (model.banks);
        presets.swap (model.presets);
        bankIdsByPosition.swapWith (model.bankIdsByPosition);
        refreshBankAvailability (true);
    }

    // Evaluates the condition of each bank anew and returns whether any result differs from the
    // stored one. Without an evaluator all banks are available. It takes no lock itself but alters
    // the entries in place, so the caller must hold the write lock.
    bool PresetManager::refreshBankAvailability (bool notify)
    {
        bool changed = false;

        for (auto& [id, entry] : banks)
        {
            const bool available = availabilityEvaluator == nullptr || availabilityEvaluator->isAvailable (entry.allowCondition);
            changed = changed || available != entry.available;
            entry.available = available;
        }

        // One notice for the whole pass, however many banks have changed.
        if (changed && notify)
            callListeners_ ([this] (Listener& l) { l.bankAvailabilityChanged (this); });

        return changed;
    }

    //==============================================================================
    bool PresetManager::runChange_ (const std::function<bool()>& rows, bool reloadAfter, const std::function<void()>& announce)
    {
        // Runs a change as a unit: `rows` writes, the model is loaded if asked for, the
        // transaction commits, and only then are the model replaced and `announce` called. If
        // `rows` returns false, the load fails or the commit is refused, the transaction is rolled
        // back when its block ends.
        store.setLastError ({}, Problem::none);
        Model model;
        bool ok = false;

        {
            PresetStore::Transaction transaction (store.getConnection(), PresetStore::Transaction::forChange);

            if (! transaction.hasStarted())
                store.failSql ("Cannot start a transaction", transaction.getResultCode());
            else if (rows() && (! reloadAfter || loadModel_ (model)))
                ok = transaction.commit() || store.failSql ("Cannot commit the change", transaction.getResultCode());

            // Covers a `rows` function that returned false without recording a reason, so that a
            // failed change does not leave the error text empty.
            if (! ok && store.getLastError().isEmpty())
                store.failSql ("The change failed");
        }

        // A refused change leaves the file as it was, and so the model: it is not read again
        // (the file may be busy now), and nothing is announced.
        if (! ok)
            return false;

        // The model is read inside the change's transaction: what was committed, and nothing
        // another process wrote in between.
        if (reloadAfter)
            applyModel_ (std::move (model));

        // Called last, so that positions and names looked up by `announce` are those of the new
        // state.
        if (announce != nullptr)
            announce();

        return true;
    }

    //==============================================================================
    void PresetManager::setAvailabilityEvaluator (std::unique_ptr<AvailabilityEvaluator> evaluator)
    {
        // Passing nullptr removes the evaluator and makes all banks available again. The banks are
        // evaluated at once, and listeners hear of it if any result changed.
        const WriteScope scope (*this);
        availabilityEvaluator = std::move (evaluator);
        refreshBankAvailability (true);
    }

    // A plain write lock is enough here and in setImportAdapter(), as neither raises a
    // notification that would have to wait for the end of a write scope.
    void PresetManager::addContentConverter (const juce::String& foreignProductName, std::unique_ptr<ContentConverter> converter)
    {
        const juce::ScopedWriteLock sl (lock);
        interchange.addContentConverter (foreignProductName, std::move (converter));
    }

    void PresetManager::setImportAdapter (std::unique_ptr<ImportAdapter> adapter)
    {
        const juce::ScopedWriteLock sl (lock);
        interchange.setImportAdapter (std::move (adapter));
    }

    //============================================================================== XML
    std::unique_ptr<juce::XmlElement> PresetManager::writePresetXml (const PresetRecord& record, bool inlineContent)
    {
        return PresetInterchange::writePresetXml (record, inlineContent);
    }

    // Builds a record from the model's name and flag and the file's content; the caller holds the
    // lock. A preset without content, or whose content cannot be read, gives nullopt, so no record
    // with an empty block is produced.
    std::optional<PresetManager::PresetRecord> PresetManager::presetRecordOf_ (juce::int64 presetId) const
    {
        const auto found = presets.find (presetId);

        if (! store.isOpen() || found == presets.end() || found->second.contentId == 0)
            return std::nullopt;

        PresetRecord record;
        record.name = found->second.name;
        record.flag = found->second.flag;
        record.productName = productName;

        if (! readPresetContent (presetId, record.content))
            return std::nullopt;

        return record;
    }

    // The caller owns the returned element and must delete it. nullptr means that there is no
    // preset with readable content under this id.
    juce::XmlElement* PresetManager::createPresetXmlForId (juce::int64 presetId, bool inlineContent) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto record = presetRecordOf_ (presetId);
        return record.has_value() ? writePresetXml (*record, inlineContent).release() : nullptr;
    }

    juce::XmlElement* PresetManager::createPresetXml (int bank, int preset, bool inlineContent) const
    {
        const juce::ScopedReadLock sl (lock);

        if (! store.isOpen())
            return nullptr;

        const auto slot = slotAt_ (bank, preset);
        return slot.entry != nullptr ? createPresetXmlForId (slot.presetId, inlineContent) : nullptr;
    }

    // Takes the bank's id, not its position, and hands ownership of the element to the caller.
    juce::XmlElement* PresetManager::createBankXml (juce::int64 bankId, bool inlineContent) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto found = banks.find (bankId);

        if (! store.isOpen() || found == banks.end())
            return nullptr;

        const auto& entry = found->second;
        BankRecord record;
        record.name = entry.name;
        record.productName = productName;
        record.createdWithVersionCode = entry.createdWithVersionCode;
        record.allowCondition = entry.allowCondition;

        // The slot number is the key, so gaps survive: with presets in slots 0 and 3 the record
        // has the keys 0 and 3, not 0 and 1. Slots without readable content are left out.
        for (int j = 0; j < entry.presetIds.size(); ++j)
            if (auto preset = presetRecordOf_ (entry.presetIds.getUnchecked (j)))
                record.presets.emplace (j, std::move (*preset));

        return interchange.writeBankXml (record, inlineContent).release();
    }

    // This method and the other forwards down to readBankFile() use neither the store nor the
    // model, so they work without an open database and import nothing by themselves.
    std::unique_ptr<juce::XmlElement> PresetManager::validatePresetXml (std::unique_ptr<juce::XmlElement> e, const juce::String& sourceName,
                                                                        juce::String* problem) const
    {
        return interchange.validatePresetXml (std::move (e), sourceName, problem);
    }

    std::unique_ptr<juce::XmlElement> PresetManager::validateBankXml (std::unique_ptr<juce::XmlElement> e, const juce::String& sourceName,
                                                                      juce::String* problem) const
    {
        return interchange.validateBankXml (std::move (e), sourceName, problem);
    }

    std::optional<PresetManager::PresetRecord> PresetManager::parsePresetXml (std::unique_ptr<juce::XmlElement> e,
                                                                             const juce::String& sourceName, juce::String* problem) const
    {
        return interchange.parsePresetXml (std::move (e), sourceName, problem);
    }

    std::optional<PresetManager::BankRecord> PresetManager::parseBankXml (std::unique_ptr<juce::XmlElement> e,
                                                                         const juce::String& sourceName, juce::String* problem) const
    {
        return interchange.parseBankXml (std::move (e), sourceName, problem);
    }

    std::unique_ptr<juce::XmlElement> PresetManager::parseDocumentText (const juce::String& text, juce::String& problem)
    {
        return PresetInterchange::parseDocumentText (text, problem);
    }

    std::unique_ptr<juce::XmlElement> PresetManager::parseDocumentBytes (const void* data, size_t numBytes, juce::String& problem)
    {
        return PresetInterchange::parseDocumentBytes (data, numBytes, problem);
    }

    std::optional<PresetManager::PresetRecord> PresetManager::readPresetFile (const juce::File& file, juce::String& problem) const
    {
        return interchange.readPresetFile (file, problem);
    }

    std::optional<PresetManager::BankRecord> PresetManager::readBankFile (const juce::File& file, juce::String& problem) const
    {
        return interchange.readBankFile (file, problem);
    }

    //============================================================================== rows
    std::optional<juce::int64> PresetManager::insertBankRow (int bankIndex, const juce::String& name, int createdWithVersionCode,
                                                             const juce::String& allowCondition)
    {
        // Returns the id of the new row, or nullopt on failure. As the model does not change, the
        // getters show the bank only after reload() or a runChange_() that loads the model again.
        const juce::ScopedWriteLock sl (lock);
        return store.insertBankRow (bankIndex, name, createdWithVersionCode, allowCondition);
    }

    std::optional<juce::int64> PresetManager::insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name,
                                                               int flag, juce::int64 contentId)
    {
        const juce::ScopedWriteLock sl (lock);
        return store.insertPresetRow (bankId, presetIndex, name, flag, contentId);
    }

    // A preset row refers to its content by the id returned here. For a new preset the content
    // therefore goes in first, or the id is set afterwards with setPresetContentIdRow().
    std::optional<juce::int64> PresetManager::insertContentRow (const juce::MemoryBlock& content)
    {
        const juce::ScopedWriteLock sl (lock);
        return store.insertContentRow (content);
    }

    // The row operations change nothing of the model: each is one statement under the write lock.
    bool PresetManager::deleteBankRow (juce::int64 id)          { const juce::ScopedWriteLock sl (lock); return store.deleteBankRow (id); }
    bool PresetManager::deletePresetRow (juce::int64 id)        { const juce::ScopedWriteLock sl (lock); return store.deletePresetRow (id); }
    bool PresetManager::deleteContentRow (juce::int64 id)       { const juce::ScopedWriteLock sl (lock); return store.deleteContentRow (id); }
    bool PresetManager::setBankIndexRow (juce::int64 id, int i) { const juce::ScopedWriteLock sl (lock); return store.setBankIndexRow (id, i); }
    bool PresetManager::setPresetIndexRow (juce::int64 id, int i) { const juce::ScopedWriteLock sl (lock); return store.setPresetIndexRow (id, i); }
    bool PresetManager::setPresetFlagRow (juce::int64 id, int f) { const juce::ScopedWriteLock sl (lock); return store.setPresetFlagRow (id, f); }

    bool PresetManager::setBankNameRow (juce::int64 id, const juce::String& name)
    {
        const juce::ScopedWriteLock sl (lock);
        return store.setBankNameRow (id, name);
    }

    bool PresetManager::setPresetNameRow (juce::int64 id, const juce::String& name)
    {
        const juce::ScopedWriteLock sl (lock);
        return store.setPresetNameRow (id, name);
    }

    // Decides at the next load whether the preset counts as empty: loadModel_() treats a content
    // id of 0 or NULL as no content and then ignores the row's name and flag.
    bool PresetManager::setPresetContentIdRow (juce::int64 id, juce::int64 contentId)
    {
        const juce::ScopedWriteLock sl (lock);
        return store.setPresetContentIdRow (id, contentId);
    }

    // Gaps left between bank indexes do not last: loadModel_() numbers the banks by sorted index,
    // with equal indexes ordered by bank id, and writes the result back if the store is writable.
    bool PresetManager::shiftBankIndices (bool up, int from, bool fromInclusive, int to, bool toInclusive)
    {
        const juce::ScopedWriteLock sl (lock);
        return store.shiftBankIndices (up, from, fromInclusive, to, toInclusive);
    }

    // Unlike bank indexes, preset indexes are not renumbered by loadModel_(). A preset left with
    // an index outside its bank's slots drops out of the slot list at the next load, so a series
    // of shifts has to end with each index in range and used once.
    bool PresetManager::shiftPresetIndices (bool up, juce::int64 bankId, int from, bool fromInclusive, int to, bool toInclusive)
    {
        const juce::ScopedWriteLock sl (lock);
        return store.shiftPresetIndices (up, bankId, from, fromInclusive, to, toInclusive);
    }
}
