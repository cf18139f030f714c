#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "presets/PresetInterchange.h"
#include "presets/PresetStore.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vq
{
    /** Owns one preset database file (SQLite) and keeps an in-memory model of its banks and
        preset slots, addressed by bank index and preset index.

        Every change runs in one transaction; a change that fails is rolled back entirely,
        leaves the file and the model as they were and answers false (getLastError() and
        getLastProblem() say why). With a change the whole model is read again, inside its
        transaction, and the change is announced twice: as an action message
        ("pm_" command word and decimal integers joined by ";") and as a call on every
        Listener, most recently added first.

        Queries take the manager's read lock; open() and every change take its write lock for
        their whole run. The notifications of a change are made once that lock is released, in
        the order the change made them, so a listener that queries the manager (or waits for
        the user) holds nothing of it.

        Another process may use the same file: every connection waits up to
        busyTimeoutMilliseconds for the other's lock, and a change that still finds the file
        busy is refused like any other (getLastProblem() says busy). */
    class PresetManager : public juce::ActionBroadcaster
    {
    public:
        /** The version code of this product (1.0.3): the default of a bank's created-with code
            and the code written for banks created empty. */
        static constexpr int productVersionCode = PresetInterchange::productVersionCode;

        /** Highest slot index accepted from an imported bank in a manager with variable slots;
            the gaps before an index are filled with empty rows, so an absurd index would
            create an absurd number of them. */
        static constexpr int maxImportedSlotIndex = PresetInterchange::maxImportedSlotIndex;

        /** How long a statement waits for another connection's lock on the file before it
            gives up with "busy" (the message thread waits that long at most per statement). */
        static constexpr int busyTimeoutMilliseconds = PresetStore::busyTimeoutMilliseconds;

        /** What kind of trouble the last failed open or change ran into (see PresetStore). */
        using Problem = PresetStore::Problem;

        /** The kind of problem a (primary or extended) SQLite result code stands for. */
        static Problem problemOfResultCode (int resultCode) noexcept { return PresetStore::problemOfResultCode (resultCode); }

        //==============================================================================
        struct BankEntry
        {
            juce::String name;
            int createdWithVersionCode = productVersionCode;
            juce::String allowCondition;
            bool available = true;
            juce::Array<juce::int64> presetIds; // element j: preset id of slot j (0 = no row seen)
        };

        struct PresetEntry
        {
            juce::String name;
            juce::int64 contentId = 0; // 0 = empty slot
            int flag = 0;
        };

        /** A preset and a bank outside the database, as read from and written to XML. */
        using PresetRecord = PresetInterchange::PresetRecord;
        using BankRecord = PresetInterchange::BankRecord;

        //==============================================================================
        /** Receives the manager's changes on the thread that made them (the message thread
            in this program), after the manager's write lock has been released. */
        class Listener
        {
        public:
            virtual ~Listener() = default;

            virtual void databaseOpened (PresetManager*) {}
            virtual void databaseClosing (PresetManager*) {}
            virtual void bankInserted (PresetManager*, int /*bank*/) {}
            virtual void bankDeleted (PresetManager*, int /*bank*/) {}
            virtual void bankAboutToChange (PresetManager*, int /*bank*/) {} // never called
            virtual void bankChanged (PresetManager*, int /*bank*/) {}
            virtual void bankMoved (PresetManager*, int /*from*/, int /*to*/) {}
            virtual void presetInserted (PresetManager*, int /*bank*/, int /*preset*/) {}
            virtual void presetDeleted (PresetManager*, int /*bank*/, int /*preset*/) {}
            virtual void presetChanged (PresetManager*, int /*bank*/, int /*preset*/) {}
            virtual void presetMoved (PresetManager*, int /*bank*/, int /*from*/, int /*to*/) {}
            virtual void bankAvailabilityChanged (PresetManager*) {}
        };

        /** Decides from a bank's allow condition whether the bank is available. */
        class AvailabilityEvaluator
        {
        public:
            virtual ~AvailabilityEvaluator() = default;
            virtual bool isAvailable (const juce::String& allowCondition) = 0;
        };

        /** Turns another product's preset content into this product's, and converts elements
            of the older formats (see PresetInterchange). */
        using ContentConverter = PresetInterchange::ContentConverter;
        using ImportAdapter = PresetInterchange::ImportAdapter;

        //==============================================================================
        /** Stores the three values; no database is opened. */
        PresetManager (const juce::String& productName, int fixedPresetsPerBank, const juce::File& databaseFile);
        ~PresetManager() override;

        const juce::String& getProductName() const noexcept { return productName; }
        int getFixedPresetsPerBank() const noexcept { return fixedPresetsPerBank; }
        const juce::File& getDatabaseFile() const noexcept { return databaseFile; }

        //============================================================================== database
        /** Creates the file with the empty schema; true when every statement succeeded. */
        static bool createDatabase (const juce::File& file) { return PresetStore::createDatabase (file); }

        /** Opens the file read-only or read-write, checks it (write access and a write probe
            when writable), adds missing bank columns, repairs the slots of a fixed-slot file
            when writable, and loads the model. With notify, announces "pm_do". On failure no
            database is open and the answer is false. */
        bool open (bool writable, bool notify);

        /** Clears the writable flag; when a database is open closes it and announces "pm_dc". */
        void close();

        bool isOpen() const noexcept;
        bool isWritable() const noexcept;

        /** True while the connection is inside a transaction (never between operations). */
        bool hasOpenTransaction() const;

        /** What the last failed open or change ran into, for reports; empty after success. */
        juce::String getLastError() const;

        /** The kind of the last failure (none after success). */
        Problem getLastProblem() const;

        /** "PRAGMA user_version" of the file; -1 when it cannot be read. */
        int getUserVersion();
        bool setUserVersion (int version);

        static bool columnExists (sqlite3* db, const juce::String& table, const juce::String& column)
        {
            return PresetStore::columnExists (db, table, column);
        }

        /** A text as an SQL literal: quotes around it, every quote doubled. Values never reach
            SQL through this: every statement binds them as parameters. */
        static juce::String quoteSql (const juce::String& text) { return PresetStore::quoteSql (text); }

        //============================================================================== listeners
        void addListener (Listener*);
        void removeListener (Listener*);

        //============================================================================== queries
        int getNumBanks() const;
        const juce::String& getBankName (int bank) const;
        int getBankCreatedWithVersionCode (int bank) const;
        juce::String getBankAllowCondition (int bank) const;
        juce::int64 getBankId (int bank) const;
        bool isBankAvailable (int bank) const;
        bool isBankEmpty (int bank, bool requireEmptyName) const;
        int getNumPresetsInBank (int bank) const;
        const juce::String& getPresetNameReference (int bank, int preset) const;
        int getPresetFlag (int bank, int preset) const;
        bool findPresetById (juce::int64 presetId, int& bank, int& preset) const;
        bool isPresetEmpty (int bank, int preset) const;
        juce::String getPresetName (int bank, int preset) const;
        juce::int64 getPresetId (int bank, int preset) const;
        bool getPresetContent (int bank, int preset, juce::MemoryBlock& destination) const;

        /** Reads a preset's content; false for an empty slot (destination untouched). */
        bool readPresetContent (juce::int64 presetId, juce::MemoryBlock& destination) const;

        //============================================================================== model
        /** Rebuilds the model from the file, read in one transaction; when the file cannot be
            read the model stays as it was and the answer is false. */
        bool reload();
        bool refreshBankAvailability (bool notify);

        //============================================================================== XML
        static std::unique_ptr<juce::XmlElement> writePresetXml (const PresetRecord&, bool inlineContent);
        juce::XmlElement* createPresetXmlForId (juce::int64 presetId, bool inlineContent) const;
        juce::XmlElement* createPresetXml (int bank, int preset, bool inlineContent) const;
        juce::XmlElement* createBankXml (juce::int64 bankId, bool inlineContent) const;

        /** The readers consume the element. When `problem` is given it receives a short text
            saying why the element was refused, or (for a bank) which entries were skipped. */
        std::unique_ptr<juce::XmlElement> validatePresetXml (std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                                                             juce::String* problem = nullptr) const;
        std::unique_ptr<juce::XmlElement> validateBankXml (std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                                                           juce::String* problem = nullptr) const;
        std::optional<PresetRecord> parsePresetXml (std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                                                    juce::String* problem = nullptr) const;
        std::optional<BankRecord> parseBankXml (std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                                                juce::String* problem = nullptr) const;

        /** Parses the text of a preset or bank document (a file's or the clipboard's). A document
            type declaration is refused: these documents never carry one, and its entities could
            make the parser read other files or expand without bound. */
        static std::unique_ptr<juce::XmlElement> parseDocumentText (const juce::String& text, juce::String& problem);

        /** The same for the bytes of a file as they are on disk (UTF-8). */
        static std::unique_ptr<juce::XmlElement> parseDocumentBytes (const void* data, size_t numBytes, juce::String& problem);

        /** Reads a ".qvp" or ".qvb" file into a record; nullopt with the reason in `problem`. */
        std::optional<PresetRecord> readPresetFile (const juce::File&, juce::String& problem) const;
        std::optional<BankRecord> readBankFile (const juce::File&, juce::String& problem) const;

        //============================================================================== banks
        bool insertEmptyBank (int position, const juce::String& name, const juce::String& allowCondition, bool notify);
        bool insertBank (int position, std::unique_ptr<juce::XmlElement> bankXml, const juce::String& sourceName, bool notify);
        bool insertBankRecord (int position, const BankRecord&, bool notify);
        bool deleteBank (int bank, bool notify);

        /** Replaces a bank in place by the bank of the element (its name included), in one
            transaction: a bank that cannot be inserted leaves the old one as it was. Announces
            the deletion and then the insertion at the same index. */
        bool replaceBank (int bank, std::unique_ptr<juce::XmlElement> bankXml, const juce::String& sourceName, bool notify);
        bool moveBank (int from, int to, bool notify);
        bool renameBank (int bank, const juce::String& name, bool notify);

        /** Appends every factory bank created after the version recorded in this file, then
            records versionCode; all in one transaction. Answers the number of banks tried,
            0 when up to date, -1 when it cannot run or failed (nothing changed then). */
        int addNewFactoryBanks (PresetManager& factory, int versionCode, bool notify);

        //============================================================================== presets
        bool insertPreset (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content,
                           bool reload, bool notify);
        bool insertEmptyPreset (int bank, int preset, bool notify);
        bool replacePreset (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content,
                            bool reload, bool notify);
        bool storePresetRecord (bool insert, int bank, int preset, const PresetRecord&, bool notify);
        bool storePresetXml (bool insert, int bank, int preset, std::unique_ptr<juce::XmlElement>, const juce::String& sourceName,
                             bool notify);
        bool removePreset (int bank, int preset, bool reload, bool notify);
        bool deletePreset (int bank, int preset, bool notify);
        bool clearPreset (int bank, int preset, bool notify);
        bool movePreset (int bank, int from, int to, bool notify);
        bool setPresetFlag (int bank, int preset, int flag, bool notify);

        /** Stores new content in a slot (name and flag stay): the new content row is written
            and the slot pointed at it before the old row is deleted. Empty content is refused. */
        bool setPresetContent (int bank, int preset, const juce::MemoryBlock& content, bool notify);
        bool renamePreset (int bank, int preset, const juce::String& name, bool notify);

        /** Saves a slot: stores new content and the name in one transaction, so that a crash or
            a failure never leaves the new content under the old name (or the reverse). The flag
            stays; an empty slot becomes a filled one. Announces "pm_ph" once. Empty content is
            refused. */
        bool savePresetContentAndName (int bank, int preset, const juce::MemoryBlock& content, const juce::String& name,
                                       bool notify);

        //============================================================================== rows
        /** The store's row operations (see PresetStore), under the write lock: one statement
            each with every value bound as a parameter, meant to run inside an editing
            operation's transaction. They answer
            nullopt or false when the statement fails (the reason is in getLastError()); an
            insert never answers an id that it did not create. */
        std::optional<juce::int64> insertBankRow (int bankIndex, const juce::String& name, int createdWithVersionCode,
                                                  const juce::String& allowCondition);
        std::optional<juce::int64> insertPresetRow (juce::int64 bankId, int presetIndex, const juce::String& name, int flag,
                                                    juce::int64 contentId);
        std::optional<juce::int64> insertContentRow (const juce::MemoryBlock& content);
        bool deleteBankRow (juce::int64 bankId);
        bool deletePresetRow (juce::int64 presetId);
        bool deleteContentRow (juce::int64 contentId);
        bool setBankIndexRow (juce::int64 bankId, int bankIndex);
        bool setBankNameRow (juce::int64 bankId, const juce::String& name);
        bool setPresetIndexRow (juce::int64 presetId, int presetIndex);
        bool setPresetNameRow (juce::int64 presetId, const juce::String& name);
        bool setPresetContentIdRow (juce::int64 presetId, juce::int64 contentId);
        bool setPresetFlagRow (juce::int64 presetId, int flag);
        bool shiftBankIndices (bool up, int from, bool fromInclusive, int to, bool toInclusive);
        bool shiftPresetIndices (bool up, juce::int64 bankId, int from, bool fromInclusive, int to, bool toInclusive);

        //============================================================================== collaborators
        void setAvailabilityEvaluator (std::unique_ptr<AvailabilityEvaluator>);
        void addContentConverter (const juce::String& foreignProductName, std::unique_ptr<ContentConverter>);
        void setImportAdapter (std::unique_ptr<ImportAdapter>);
        ImportAdapter* getImportAdapter() const noexcept { return interchange.getImportAdapter(); }

    private:
        struct Slot
        {
            juce::int64 presetId = 0;
            const PresetEntry* entry = nullptr;
        };

        /** The contents the presets of a bank hold (not 0), for deleting them with the bank. */
        juce::Array<juce::int64> contentIdsOfBank_ (int bank) const;
        /** Inside a change: deletes the contents, the presets and the row of a bank and closes
            the gap in the bank positions. */
        bool deleteBankRows_ (int bank, juce::int64 bankId, const juce::Array<juce::int64>& contentIds);

        bool migrateAndLoad_();
        bool insertBankRecordRows_ (int position, const BankRecord&);

        /** Runs `rows` in one transaction and, with reloadAfter, reads the model back inside it;
            commits when both succeed, else rolls back and leaves the model as it was. The new
            model replaces the old and `announce` is called only after a commit. */
        bool runChange_ (const std::function<bool()>& rows, bool reloadAfter, const std::function<void()>& announce);

        /** One notification of a change: the action message (command word and numbers) and
            the call made on every listener. */
        struct Announcement
        {
            const char* word = nullptr;
            std::vector<int> numbers;
            std::function<void (Listener&)> call;
        };

        template <typename... Ints>
        Announcement announcement_ (const char* word, void (Listener::*call) (PresetManager*, Ints...), Ints... numbers)
        {
            return { word, { numbers... }, [this, call, numbers...] (Listener& l) { (l.*call) (this, numbers...); } };
        }

        /** What an editing operation changes: the row operations of its transaction, whether
            the model is read back inside it, and what is announced (with notify) after the
            commit, in this order. */
        struct Change
        {
            std::function<bool()> rows;
            bool reloadAfter = true;
            std::vector<Announcement> announcements;
        };

        /** A plan's answer: a Change to run, or the operation's answer without one of its own
            (false when refused, true when there is nothing to change). */
        using Plan = std::variant<bool, Change>;

        /** The body of every editing operation: takes the write lock, refuses when the file is
            not writable, asks `plan` (under the lock) what to do and runs its change through
            runChange_. The notifications are made once the lock is released. */
        bool guardedWrite_ (bool notify, const std::function<Plan()>& plan);

        /** The model as it is loaded from the file, before it replaces the manager's. */
        struct Model
        {
            std::map<juce::int64, BankEntry> banks;
            std::map<juce::int64, PresetEntry> presets;
            juce::Array<juce::int64> bankIdsByPosition;
        };

        /** Reads the model inside the transaction that is open, renumbering the bank positions
            when writable; false (the reason set) when the file cannot be read. */
        bool loadModel_ (Model&);
        void applyModel_ (Model&&);

        /** The write lock, counted: the notifications queued while it is held are made after
            the outermost scope has released it. */
        class WriteScope
        {
        public:
            explicit WriteScope (PresetManager& m) : manager (m) { manager.lock.enterWrite(); ++manager.writeDepth; }
            ~WriteScope() { manager.leaveWrite_(); }

        private:
            PresetManager& manager;
            JUCE_DECLARE_NON_COPYABLE (WriteScope)
        };

        void leaveWrite_();
        void notify_ (std::function<void()> notification);

        void broadcast_ (const char* word, const std::vector<int>& numbers);
        void callListeners_ (std::function<void (Listener&)> call);

        const BankEntry* bankAt_ (int bank) const;
        Slot slotAt_ (int bank, int preset) const;

        /** A filled slot's preset as a record (its content read from the file); nullopt for an
            empty slot or content that cannot be read. */
        std::optional<PresetRecord> presetRecordOf_ (juce::int64 presetId) const;
        int clampBankPosition_ (int position) const;

        juce::String productName;
        int fixedPresetsPerBank = 0;
        juce::File databaseFile;
        PresetStore store;
        PresetInterchange interchange;
        int userVersion = -1;
        std::map<juce::int64, BankEntry> banks;
        std::map<juce::int64, PresetEntry> presets;
        juce::Array<juce::int64> bankIdsByPosition;
        juce::ReadWriteLock lock;
        juce::ListenerList<Listener> listeners;
        std::unique_ptr<AvailabilityEvaluator> availabilityEvaluator;
        int writeDepth = 0; // scopes of the write lock on the writing thread
        std::vector<std::function<void()>> pendingNotifications;

        JUCE_DECLARE_NON_COPYABLE (PresetManager)
    };
}
