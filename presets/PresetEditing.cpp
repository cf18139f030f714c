// The operations that change a preset database. Each checks its preconditions, runs its row
// operations in one transaction (rolled back entirely when any of them fails), reloads the
// model and announces the change.

#include "presets/PresetManager.h"

namespace vq
{
    //============================================================================== the guarded write
    bool PresetManager::guardedWrite_ (bool notify, const std::function<Plan()>& plan)
    {
        // The scope is opened before the first check and held to the end, so the plan reads the
        // same model state that the change is then applied to. Some plans call another guarded
        // method, so this is entered again on the same thread.
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        auto planned = plan();

        // A plan that yields a bool has settled the matter: false for a refused request, true when
        // nothing needs changing, or the result of a nested guarded call. No transaction is
        // started here and nothing is announced, so a nested call's announcements are not
        // repeated.
        if (const auto* answer = std::get_if<bool> (&planned))
            return *answer;

        const auto& change = std::get<Change> (planned);

        // The callback holds the announcements back until runChange_ has carried out the rows, so
        // a failed change is not announced.
        return runChange_ (change.rows, change.reloadAfter, [&] {
            if (notify)
            {
                // The order of the list is the order of delivery, which matters to replaceBank,
                // where a deletion must come before the insertion.
                for (const auto& a : change.announcements)
                {
                    broadcast_ (a.word, a.numbers);
                    callListeners_ (a.call);
                }
            }
        });
    }

    //============================================================================== banks
    bool PresetManager::insertEmptyBank (int position, const juce::String& name, const juce::String& allowCondition, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            const int at = clampBankPosition_ (position);

            // The row step runs after the planning lambda has returned, so that lambda's locals,
            // such as at, are captured by value. The method's own parameters outlive the whole
            // guarded call and can go by reference. The other operations below follow the same
            // rule; breaking it leaves a dangling reference.
            return Change { [&, at] {
                               // Opens a gap by moving the bank at this position and those after
                               // it up by one. Inserting at 1 among banks 0, 1 and 2 leaves them
                               // at 0, 2 and 3.
                               if (! shiftBankIndices (true, at, true, -1, false))
                                   return false;

                               const auto bankId = insertBankRow (at, name, productVersionCode, allowCondition);

                               if (! bankId)
                                   return false;

                               // With a fixed bank size each slot gets a row from the start, with
                               // no name, flag 0 and no content. With size 0 the loop does not run
                               // and the bank starts without presets.
                               for (int slot = 0; slot < fixedPresetsPerBank; ++slot)
                                   if (! insertPresetRow (*bankId, slot, {}, 0, 0))
                                       return false;

                               return true;
                           },
                           true,
                           { announcement_ ("pm_bi", &Listener::bankInserted, at) } };
        });
    }

    bool PresetManager::insertBank (int position, std::unique_ptr<juce::XmlElement> bankXml, const juce::String& sourceName, bool notify)
    {
        // The XML is parsed inside the guard and the record is passed to insertBankRecord, whose
        // own guarded call completes the change and announces it. The local record may go by
        // reference because that call is finished before the plan returns.
        return guardedWrite_ (notify, [&]() -> Plan {
            juce::String problem;
            const auto record = parseBankXml (std::move (bankXml), sourceName, &problem);

            if (! record.has_value())
                return store.fail ("Invalid bank: " + problem);

            return insertBankRecord (position, *record, notify);
        });
    }

    // Writes a whole bank at a position, including empty rows for slots the record leaves out. It
    // must run inside a transaction, since a false result can leave some rows already written. The
    // walk relies on record.presets being in ascending slot order.
    bool PresetManager::insertBankRecordRows_ (int at, const BankRecord& record)
    {
        if (! shiftBankIndices (true, at, true, -1, false))
            return false;

        const auto bankId = insertBankRow (at, record.name, record.createdWithVersionCode, record.allowCondition);

        if (! bankId)
            return false;

        // Without a fixed size, the import limit keeps one large slot number from making the loop
        // below write a huge run of empty rows. With 128 fixed slots the highest index is 127.
        const int highestIndex = fixedPresetsPerBank > 0 ? fixedPresetsPerBank - 1 : maxImportedSlotIndex;
        int nextSlot = 0;

        for (const auto& [slot, preset] : record.presets)
        {
            if (slot < 0 || slot > highestIndex)
                return store.fail ("The bank has a preset in slot " + juce::String (slot) + ", outside 0 to " + juce::String (highestIndex));

            // Fills the gap before this preset, so that slot indices run without holes. With
            // presets in slots 0 and 3 this writes empty rows for 1 and 2.
            for (; nextSlot < slot; ++nextSlot)
                if (! insertPresetRow (*bankId, nextSlot, {}, 0, 0))
                    return false;

            // The content goes first because the preset row needs its id.
            const auto contentId = insertContentRow (preset.content);

            if (! contentId || ! insertPresetRow (*bankId, slot, preset.name, preset.flag, *contentId))
                return false;

            nextSlot = slot + 1;
        }

        // Completes a fixed-size bank after its last preset: with 5 slots and a last preset in
        // slot 3, this adds slot 4. A bank of variable size ends with its last preset.
        for (; nextSlot < fixedPresetsPerBank; ++nextSlot)
            if (! insertPresetRow (*bankId, nextSlot, {}, 0, 0))
                return false;

        return true;
    }

    // Collects the ids from the loaded model, not from the database. The bank must exist, as
    // bankAt_ is dereferenced without a check; both callers test it first. Empty slots have
    // contentId 0 and are left out, since no content row belongs to them.
    juce::Array<juce::int64> PresetManager::contentIdsOfBank_ (int bank) const
    {
        juce::Array<juce::int64> contentIds;

        for (auto presetId : bankAt_ (bank)->presetIds)
            if (const auto found = presets.find (presetId); found != presets.end() && found->second.contentId != 0)
                contentIds.add (found->second.contentId);

        return contentIds;
    }

    // Removes contents, presets and the bank itself, then closes the gap. Deleting bank 1 of 0 to
    // 3 moves banks 2 and 3 to 1 and 2. The ids are passed in because they come from the model as
    // it was before the change.
    bool PresetManager::deleteBankRows_ (int bank, juce::int64 bankId, const juce::Array<juce::int64>& contentIds)
    {
        for (auto contentId : contentIds)
            if (! deleteContentRow (contentId))
                return false;

        // The bound is exclusive: only banks behind the deleted one move down.
        return store.deletePresetsOfBank (bankId) && deleteBankRow (bankId) && shiftBankIndices (false, bank, false, -1, false);
    }

    bool PresetManager::insertBankRecord (int position, const BankRecord& record, bool notify)
    {
        // Shared end point for a parsed bank: insertBank arrives here too. The record is used by
        // reference, so it has to stay alive until this returns.
        return guardedWrite_ (notify, [&]() -> Plan {
            const int at = clampBankPosition_ (position);

            return Change { [&, at] { return insertBankRecordRows_ (at, record); },
                            true,
                            { announcement_ ("pm_bi", &Listener::bankInserted, at) } };
        });
    }

    bool PresetManager::deleteBank (int bank, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            if (bankAt_ (bank) == nullptr)
                return false;

            // The row statements address the bank by its database id, while callers use its
            // position. The translation is done here, while the model still matches the position.
            const auto bankId = bankIdsByPosition.getUnchecked (bank);
            const auto contentIds = contentIdsOfBank_ (bank);

            return Change { [&, bankId, contentIds] { return deleteBankRows_ (bank, bankId, contentIds); },
                            true,
                            { announcement_ ("pm_bd", &Listener::bankDeleted, bank) } };
        });
    }

    bool PresetManager::replaceBank (int bank, std::unique_ptr<juce::XmlElement> bankXml, const juce::String& sourceName,
                                     bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            if (bankAt_ (bank) == nullptr)
                return false;

            // Parsing comes before any row is touched, so invalid XML leaves the old bank in place
            // and only sets the error text.
            juce::String problem;
            auto record = parseBankXml (std::move (bankXml), sourceName, &problem);

            if (! record.has_value())
                return store.fail ("Invalid bank: " + problem);

            const auto bankId = bankIdsByPosition.getUnchecked (bank);
            const auto contentIds = contentIdsOfBank_ (bank);

            // The record is local to the plan, so the row step owns it through a shared pointer;
            // copies of the closure then share one record instead of duplicating the contents of a
            // bank.
            return Change { [&, bankId, contentIds, parsed = std::make_shared<BankRecord> (std::move (*record))] {
                               // Deletion closes the gap and insertion opens it again at the same
                               // position. For bank 1 of 0 to 3, banks 2 and 3 go to 1 and 2 and
                               // back to 2 and 3. Both halves share one transaction, so a failed
                               // insertion also brings the old bank back.
                               return deleteBankRows_ (bank, bankId, contentIds) && insertBankRecordRows_ (bank, *parsed);
                           },
                           true,
                           { announcement_ ("pm_bd", &Listener::bankDeleted, bank),
                             announcement_ ("pm_bi", &Listener::bankInserted, bank) } };
        });
    }

    bool PresetManager::moveBank (int from, int to, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            // Both positions must hold a bank, so a bank cannot be moved past the end; a move onto
            // itself counts as refused.
            if (from == to || bankAt_ (from) == nullptr || bankAt_ (to) == nullptr)
                return false;

            const auto bankId = bankIdsByPosition.getUnchecked (from);

            return Change { [&, bankId] {
                               // The banks between the two positions close up towards the old
                               // place. Moving 1 to 3 shifts 2 and 3 down to 1 and 2; moving 3 to
                               // 1 shifts 1 and 2 up to 2 and 3. The moved bank is outside the
                               // range in both cases.
                               const bool shifted = from < to ? shiftBankIndices (false, from, false, to, true)
                                                              : shiftBankIndices (true, to, true, from, false);
                               // After the shift a neighbour has the moved bank's old index, so
                               // only the id still tells the two apart.
                               return shifted && setBankIndexRow (bankId, to);
                           },
                           true,
                           { announcement_ ("pm_bm", &Listener::bankMoved, from, to) } };
        });
    }

    bool PresetManager::renameBank (int bank, const juce::String& name, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            if (bankAt_ (bank) == nullptr)
                return false;

            // An unchanged name is a success without a write, a reload or an announcement.
            if (bankAt_ (bank)->name == name)
                return true;

            const auto bankId = bankIdsByPosition.getUnchecked (bank);

            return Change { [&, bankId] { return setBankNameRow (bankId, name); },
                            true,
                            { announcement_ ("pm_bh", &Listener::bankChanged, bank) } };
        });
    }

    // Merges the factory banks that are newer than the version recorded in this database. Returns
    // -1 on failure, 0 when there is nothing to do, else the number of newer banks it tried. That
    // number includes banks whose XML could not be parsed, so it can be higher than the number
    // inserted.
    int PresetManager::addNewFactoryBanks (PresetManager& factory, int versionCode, bool notify)
    {
        if (! factory.isOpen())
            return -1;

        // The factory banks are read through the factory manager's own queries, before this
        // manager's write lock is taken: the two locks are never held together.
        juce::Array<BankRecord> newBanks;
        int attempts = 0;

        {
            const juce::ScopedReadLock sl (lock);

            if (! isWritable())
                return -1;

            // A negative userVersion means that it has not been read yet. If it is still negative
            // after reading, the merge is given up, because there would be no basis for telling
            // new banks from old ones.
            if (userVersion < 0)
                userVersion = getUserVersion();

            if (userVersion < 0 || versionCode <= 0)
                return -1;

            // A database already at this version or a later one has had its merge.
            if (userVersion >= versionCode)
                return 0;
        }

        const int recordedVersion = userVersion;

        for (int b = 0; b < factory.getNumBanks(); ++b)
        {
            // With a recorded version of 10, a bank created with 10 is skipped and one created
            // with 11 is taken. A bank the user has deleted therefore does not return with each
            // start.
            if (factory.getBankCreatedWithVersionCode (b) <= recordedVersion)
                continue;

            ++attempts;
            std::unique_ptr<juce::XmlElement> xml (factory.createBankXml (factory.getBankId (b), false));

            if (auto record = parseBankXml (std::move (xml), factory.getBankName (b)))
                newBanks.add (std::move (*record));
        }

        const WriteScope scope (*this);

        // The lock was released while the factory was read, so writability is tested again.
        if (! isWritable())
            return -1;

        // Taken under the write lock, since banks may have been added or removed in the meantime.
        // The new banks are appended, so existing ones keep their positions.
        const int firstPosition = bankIdsByPosition.size();

        // All new banks and the recorded version go in one transaction, so that a failure
        // neither loses a bank for good nor adds one twice on the next start.
        const bool ok = runChange_ (
            [&] {
                // With no new banks the loop does nothing, but the version is still recorded, and
                // the next start ends at the version comparison.
                for (int i = 0; i < newBanks.size(); ++i)
                    if (! insertBankRecordRows_ (firstPosition + i, newBanks.getReference (i)))
                        return false;

                return setUserVersion (versionCode) || store.fail ("Cannot record the merged version");
            },
            true,
            [&] {
                // The cached version changes only once the change has gone through.
                userVersion = versionCode;

                if (notify)
                {
                    for (int i = 0; i < newBanks.size(); ++i)
                    {
                        // The position is a fresh local captured by value, so each listener call
                        // carries its own bank's number.
                        const int at = firstPosition + i;
                        broadcast_ ("pm_bi", { at });
                        callListeners_ ([=] (Listener& l) { l.bankInserted (this, at); });
                    }
                }
            });

        if (! ok)
        {
            // After a failure the cache is filled again from the database, which is what the next
            // attempt has to compare with.
            userVersion = getUserVersion();
            return -1;
        }

        return attempts;
    }

    //============================================================================== presets
    bool PresetManager::insertPreset (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content,
                                      bool reloadAfter, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            if (bankAt_ (bank) == nullptr)
                return false;

            const auto bankId = bankIdsByPosition.getUnchecked (bank);
            const int count = bankAt_ (bank)->presetIds.size();
            // A negative or too large position appends: in a bank of 5 presets, both -1 and 9
            // become 5. The clamped value is the one announced, not the one requested.
            const int at = preset < 0 || preset > count ? count : preset;

            return Change { [&, bankId, at] {
                               if (! shiftPresetIndices (true, bankId, at, true, -1, false))
                                   return false;

                               // Stays 0 when no content is given, which makes the new row an
                               // empty slot.
                               juce::int64 contentId = 0;

                               if (content != nullptr)
                               {
                                   const auto inserted = insertContentRow (*content);

                                   if (! inserted)
                                       return false;

                                   contentId = *inserted;
                               }

                               return insertPresetRow (bankId, at, name, flag, contentId).has_value();
                           },
                           reloadAfter,
                           { announcement_ ("pm_pi", &Listener::presetInserted, bank, at) } };
        });
    }

    bool PresetManager::insertEmptyPreset (int bank, int preset, bool notify)
    {
        // Inserting would push a fixed-size bank beyond its slot count. insertPreset does not
        // check this itself, so its callers have to.
        if (fixedPresetsPerBank > 0)
            return false;

        return insertPreset (bank, preset, {}, 0, nullptr, true, notify);
    }

    bool PresetManager::replacePreset (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content,
                                       bool reloadAfter, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            // The slot pairs the preset's database id with its model entry; a null entry means
            // that there is no such bank or slot.
            const auto slot = slotAt_ (bank, preset);

            if (slot.entry == nullptr)
                return false;

            const auto oldContentId = slot.entry->contentId;

            // The new content is stored and linked before the old one goes, so that nothing is
            // lost should any step fail (the whole change is then rolled back anyway).
            return Change { [&, slot, oldContentId] {
                               // The value -1 means no content, in the form setPresetContentIdRow
                               // expects. Calling this method with null content therefore empties
                               // the slot.
                               juce::int64 newContentId = -1;

                               if (content != nullptr)
                               {
                                   const auto inserted = insertContentRow (*content);

                                   if (! inserted)
                                       return false;

                                   newContentId = *inserted;
                               }

                               const bool filled = newContentId != -1;

                               // An emptied slot also loses its name and flag, whatever the caller
                               // passed, so it looks like the empty rows made by insertEmptyBank.
                               // The old content is deleted last, when the preset no longer points
                               // to it; an id of 0 means there was none.
                               return setPresetContentIdRow (slot.presetId, newContentId)
                                   && setPresetNameRow (slot.presetId, filled ? name : juce::String())
                                   && setPresetFlagRow (slot.presetId, filled ? flag : 0)
                                   && (oldContentId <= 0 || deleteContentRow (oldContentId));
                           },
                           reloadAfter,
                           { announcement_ ("pm_ph", &Listener::presetChanged, bank, preset) } };
        });
    }

    bool PresetManager::storePresetRecord (bool insert, int bank, int preset, const PresetRecord& record, bool notify)
    {
        // Overwriting keeps the number of presets and so is allowed in fixed-size banks too;
        // inserting is not.
        if (! insert)
            return replacePreset (bank, preset, record.name, record.flag, &record.content, true, notify);

        if (fixedPresetsPerBank > 0)
            return false;

        return insertPreset (bank, preset, record.name, record.flag, &record.content, true, notify);
    }

    bool PresetManager::storePresetXml (bool insert, int bank, int preset, std::unique_ptr<juce::XmlElement> xml,
                                        const juce::String& sourceName, bool notify)
    {
        // Works like insertBank: parse under the guard, then let the nested call do the change and
        // the announcement. A false result from it is passed on unchanged.
        return guardedWrite_ (notify, [&]() -> Plan {
            juce::String problem;
            const auto record = parsePresetXml (std::move (xml), sourceName, &problem);

            if (! record.has_value())
                return store.fail ("Invalid preset: " + problem);

            return storePresetRecord (insert, bank, preset, *record, notify);
        });
    }

    bool PresetManager::removePreset (int bank, int preset, bool reloadAfter, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            const auto slot = slotAt_ (bank, preset);

            if (slot.entry == nullptr)
                return false;

            const auto bankId = bankIdsByPosition.getUnchecked (bank);
            const auto contentId = slot.entry->contentId;

            return Change { [&, slot, bankId, contentId] {
                               // Closes the gap after the row is gone: removing preset 2 of 0 to 4
                               // moves 3 and 4 to 2 and 3. The content id is taken from the model
                               // beforehand, and an empty slot has no content row to delete.
                               return (contentId <= 0 || deleteContentRow (contentId)) && deletePresetRow (slot.presetId)
                                   && shiftPresetIndices (false, bankId, preset, false, -1, false);
                           },
                           reloadAfter,
                           { announcement_ ("pm_pd", &Listener::presetDeleted, bank, preset) } };
        });
    }

    bool PresetManager::deletePreset (int bank, int preset, bool notify)
    {
        // Fixed-size banks must keep their slots; clearPreset is the way to empty one there.
        // removePreset leaves this check to its callers.
        if (fixedPresetsPerBank > 0)
            return false;

        return removePreset (bank, preset, true, notify);
    }

    bool PresetManager::clearPreset (int bank, int preset, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            const auto slot = slotAt_ (bank, preset);

            if (slot.entry == nullptr)
                return false;

            // An already empty slot is a success with nothing to write or announce.
            if (slot.entry->contentId == 0)
                return true;

            const auto oldContentId = slot.entry->contentId;

            // The row itself stays, so the presets behind it keep their positions. The link is set
            // to NULL before the content it pointed to is deleted.
            return Change { [&, slot, oldContentId] {
                               return setPresetNameRow (slot.presetId, {}) && setPresetFlagRow (slot.presetId, 0)
                                   && setPresetContentIdRow (slot.presetId, -1) && deleteContentRow (oldContentId);
                           },
                           true,
                           { announcement_ ("pm_ph", &Listener::presetChanged, bank, preset) } };
        });
    }

    bool PresetManager::movePreset (int bank, int from, int to, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            if (from == to)
                return false;

            const auto slot = slotAt_ (bank, from);

            // The target must be an existing slot, from 0 to the last index. The bank pointer is
            // reached only when the slot was found, so the order of the two tests matters.
            if (slot.entry == nullptr || ! juce::isPositiveAndBelow (to, bankAt_ (bank)->presetIds.size()))
                return false;

            const auto bankId = bankIdsByPosition.getUnchecked (bank);

            // Works like moveBank, but within one bank: moving preset 4 to 2 shifts 2 and 3 up to
            // 3 and 4, then gives the moved row index 2 through its id.
            return Change { [&, slot, bankId] {
                               const bool shifted = from < to ? shiftPresetIndices (false, bankId, from, false, to, true)
                                                              : shiftPresetIndices (true, bankId, to, true, from, false);
                               return shifted && setPresetIndexRow (slot.presetId, to);
                           },
                           true,
                           { announcement_ ("pm_pm", &Listener::presetMoved, bank, from, to) } };
        });
    }

    bool PresetManager::setPresetFlag (int bank, int preset, int flag, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            const auto slot = slotAt_ (bank, preset);

            // Empty slots are refused, so that a flag belongs to a stored preset.
            if (slot.entry == nullptr || slot.entry->contentId == 0)
                return false;

            if (slot.entry->flag == flag)
                return true;

            return Change { [&, slot] { return setPresetFlagRow (slot.presetId, flag); },
                            true,
                            { announcement_ ("pm_ph", &Listener::presetChanged, bank, preset) } };
        });
    }

    bool PresetManager::setPresetContent (int bank, int preset, const juce::MemoryBlock& content, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            const auto slot = slotAt_ (bank, preset);

            if (slot.entry == nullptr)
                return false;

            const auto oldContentId = slot.entry->contentId;

            // The content row is replaced instead of updated: insert, link, then delete the old
            // one. Name and flag stay as they are, also when the slot was empty before.
            return Change { [&, slot, oldContentId] {
                               const auto newContentId = insertContentRow (content);

                               return newContentId.has_value() && setPresetContentIdRow (slot.presetId, *newContentId)
                                   && (oldContentId <= 0 || deleteContentRow (oldContentId));
                           },
                           true,
                           { announcement_ ("pm_ph", &Listener::presetChanged, bank, preset) } };
        });
    }

    bool PresetManager::renamePreset (int bank, int preset, const juce::String& name, bool notify)
    {
        return guardedWrite_ (notify, [&]() -> Plan {
            const auto slot = slotAt_ (bank, preset);

            // An empty slot has nothing to name; savePresetContentAndName fills it and names it in
            // one step.
            if (slot.entry == nullptr || slot.entry->contentId == 0)
                return false;

            if (slot.entry->name == name)
                return true;

            return Change { [&, slot] { return setPresetNameRow (slot.presetId, name); },
                            true,
                            { announcement_ ("pm_ph", &Listener::presetChanged, bank, preset) } };
        });
    }

    bool PresetManager::savePresetContentAndName (int bank, int preset, const juce::MemoryBlock& content,
                                                  const juce::String& name, bool notify)
    {
        // Saves content and name in one transaction, so that a failure cannot leave new content
        // under the old name. The flag is not touched.
        return guardedWrite_ (notify, [&]() -> Plan {
            const auto slot = slotAt_ (bank, preset);

            if (slot.entry == nullptr)
                return false;

            const auto oldContentId = slot.entry->contentId;
            // The name is written when it differs, and for an empty slot in any case. A preset
            // saved under its present name skips that statement but still gets its new content.
            const bool rename = oldContentId == 0 || slot.entry->name != name;

            return Change { [&, slot, oldContentId, rename] {
                               const auto newContentId = insertContentRow (content);

                               return newContentId.has_value() && setPresetContentIdRow (slot.presetId, *newContentId)
                                   && (! rename || setPresetNameRow (slot.presetId, name))
                                   && (oldContentId <= 0 || deleteContentRow (oldContentId));
                           },
                           true,
                           { announcement_ ("pm_ph", &Listener::presetChanged, bank, preset) } };
        });
    }
}
