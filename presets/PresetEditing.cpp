// The operations that change a preset database. Each checks its preconditions, runs its row
// operations in one transaction (rolled back entirely when any of them fails), reloads the
// model and announces the change.

#include "presets/PresetManager.h"

namespace vq
{
    //============================================================================== banks
    bool PresetManager::insertEmptyBank (int position, const juce::String& name, const juce::String& allowCondition, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const int at = clampBankPosition_ (position);

        return runChange_ (
            [&] {
                if (! shiftBankIndices (true, at, true, -1, false))
                    return false;

                const auto bankId = insertBankRow (at, name, productVersionCode, allowCondition);

                if (! bankId)
                    return false;

                for (int slot = 0; slot < fixedPresetsPerBank; ++slot)
                    if (! insertPresetRow (*bankId, slot, {}, 0, 0))
                        return false;

                return true;
            },
            true,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_bi", { at });
                    callListeners_ ([=] (Listener& l) { l.bankInserted (this, at); });
                }
            });
    }

    bool PresetManager::insertBank (int position, std::unique_ptr<juce::XmlElement> bankXml, const juce::String& sourceName, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        juce::String problem;
        const auto record = parseBankXml (std::move (bankXml), sourceName, &problem);

        if (! record.has_value())
            return fail_ ("Invalid bank: " + problem);

        return insertBankRecord (position, *record, notify);
    }

    bool PresetManager::insertBankRecordRows_ (int at, const BankRecord& record)
    {
        if (! shiftBankIndices (true, at, true, -1, false))
            return false;

        const auto bankId = insertBankRow (at, record.name, record.createdWithVersionCode, record.allowCondition);

        if (! bankId)
            return false;

        const int highestIndex = fixedPresetsPerBank > 0 ? fixedPresetsPerBank - 1 : maxImportedSlotIndex;
        int nextSlot = 0;

        for (const auto& [slot, preset] : record.presets)
        {
            if (slot < 0 || slot > highestIndex)
                return fail_ ("The bank has a preset in slot " + juce::String (slot) + ", outside 0 to " + juce::String (highestIndex));

            for (; nextSlot < slot; ++nextSlot)
                if (! insertPresetRow (*bankId, nextSlot, {}, 0, 0))
                    return false;

            const auto contentId = insertContentRow (preset.content);

            if (! contentId || ! insertPresetRow (*bankId, slot, preset.name, preset.flag, *contentId))
                return false;

            nextSlot = slot + 1;
        }

        for (; nextSlot < fixedPresetsPerBank; ++nextSlot)
            if (! insertPresetRow (*bankId, nextSlot, {}, 0, 0))
                return false;

        return true;
    }

    bool PresetManager::insertBankRecord (int position, const BankRecord& record, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const int at = clampBankPosition_ (position);

        return runChange_ ([&] { return insertBankRecordRows_ (at, record); },
                           true,
                           [&] {
                               if (notify)
                               {
                                   broadcast_ ("pm_bi", { at });
                                   callListeners_ ([=] (Listener& l) { l.bankInserted (this, at); });
                               }
                           });
    }

    bool PresetManager::deleteBank (int bank, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable() || bankAt_ (bank) == nullptr)
            return false;

        const auto bankId = bankIdsByPosition.getUnchecked (bank);
        const auto contentIds = contentIdsOfBank_ (bank);

        return runChange_ (
            [&] {
                return deleteBankRows_ (bank, bankId, contentIds);
            },
            true,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_bd", { bank });
                    callListeners_ ([=] (Listener& l) { l.bankDeleted (this, bank); });
                }
            });
    }

    bool PresetManager::replaceBank (int bank, std::unique_ptr<juce::XmlElement> bankXml, const juce::String& sourceName,
                                     bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable() || bankAt_ (bank) == nullptr)
            return false;

        juce::String problem;
        const auto record = parseBankXml (std::move (bankXml), sourceName, &problem);

        if (! record.has_value())
            return fail_ ("Invalid bank: " + problem);

        const auto bankId = bankIdsByPosition.getUnchecked (bank);
        const auto contentIds = contentIdsOfBank_ (bank);

        return runChange_ (
            [&] {
                return deleteBankRows_ (bank, bankId, contentIds)
                    && insertBankRecordRows_ (bank, *record);
            },
            true,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_bd", { bank });
                    callListeners_ ([=] (Listener& l) { l.bankDeleted (this, bank); });
                    broadcast_ ("pm_bi", { bank });
                    callListeners_ ([=] (Listener& l) { l.bankInserted (this, bank); });
                }
            });
    }

    bool PresetManager::moveBank (int from, int to, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable() || from == to || bankAt_ (from) == nullptr || bankAt_ (to) == nullptr)
            return false;

        const auto bankId = bankIdsByPosition.getUnchecked (from);

        return runChange_ (
            [&] {
                const bool shifted = from < to ? shiftBankIndices (false, from, false, to, true)
                                               : shiftBankIndices (true, to, true, from, false);
                return shifted && setBankIndexRow (bankId, to);
            },
            true,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_bm", { from, to });
                    callListeners_ ([=] (Listener& l) { l.bankMoved (this, from, to); });
                }
            });
    }

    bool PresetManager::renameBank (int bank, const juce::String& name, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable() || bankAt_ (bank) == nullptr)
            return false;

        if (bankAt_ (bank)->name == name)
            return true;

        const auto bankId = bankIdsByPosition.getUnchecked (bank);

        return runChange_ ([&] { return setBankNameRow (bankId, name); },
                           true,
                           [&] {
                               if (notify)
                               {
                                   broadcast_ ("pm_bh", { bank });
                                   callListeners_ ([=] (Listener& l) { l.bankChanged (this, bank); });
                               }
                           });
    }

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

            if (userVersion < 0)
                userVersion = getUserVersion();

            if (userVersion < 0 || versionCode <= 0)
                return -1;

            if (userVersion >= versionCode)
                return 0;
        }

        const int recordedVersion = userVersion;

        for (int b = 0; b < factory.getNumBanks(); ++b)
        {
            if (factory.getBankCreatedWithVersionCode (b) <= recordedVersion)
                continue;

            ++attempts;
            std::unique_ptr<juce::XmlElement> xml (factory.createBankXml (factory.getBankId (b), false));

            if (auto record = parseBankXml (std::move (xml), factory.getBankName (b)))
                newBanks.add (std::move (*record));
        }

        const WriteScope scope (*this);

        if (! isWritable())
            return -1;

        const int firstPosition = bankIdsByPosition.size();

        // All new banks and the recorded version go in one transaction, so that a failure
        // neither loses a bank for good nor adds one twice on the next start.
        const bool ok = runChange_ (
            [&] {
                for (int i = 0; i < newBanks.size(); ++i)
                    if (! insertBankRecordRows_ (firstPosition + i, newBanks.getReference (i)))
                        return false;

                return setUserVersion (versionCode) || fail_ ("Cannot record the merged version");
            },
            true,
            [&] {
                userVersion = versionCode;

                if (notify)
                {
                    for (int i = 0; i < newBanks.size(); ++i)
                    {
                        const int at = firstPosition + i;
                        broadcast_ ("pm_bi", { at });
                        callListeners_ ([=] (Listener& l) { l.bankInserted (this, at); });
                    }
                }
            });

        if (! ok)
        {
            userVersion = getUserVersion();
            return -1;
        }

        return attempts;
    }

    //============================================================================== presets
    bool PresetManager::insertPreset (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content,
                                      bool reloadAfter, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable() || bankAt_ (bank) == nullptr)
            return false;

        const auto bankId = bankIdsByPosition.getUnchecked (bank);
        const int count = bankAt_ (bank)->presetIds.size();
        const int at = preset < 0 || preset > count ? count : preset;

        return runChange_ (
            [&] {
                if (! shiftPresetIndices (true, bankId, at, true, -1, false))
                    return false;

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
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_pi", { bank, at });
                    callListeners_ ([=] (Listener& l) { l.presetInserted (this, bank, at); });
                }
            });
    }

    bool PresetManager::insertEmptyPreset (int bank, int preset, bool notify)
    {
        if (fixedPresetsPerBank > 0)
            return false;

        return insertPreset (bank, preset, {}, 0, nullptr, true, notify);
    }

    bool PresetManager::replacePreset (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content,
                                       bool reloadAfter, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const auto slot = slotAt_ (bank, preset);

        if (slot.entry == nullptr)
            return false;

        const auto oldContentId = slot.entry->contentId;

        // The new content is stored and linked before the old one goes, so that nothing is lost
        // should any step fail (the whole change is then rolled back anyway).
        return runChange_ (
            [&] {
                juce::int64 newContentId = -1;

                if (content != nullptr)
                {
                    const auto inserted = insertContentRow (*content);

                    if (! inserted)
                        return false;

                    newContentId = *inserted;
                }

                const bool filled = newContentId != -1;

                return setPresetContentIdRow (slot.presetId, newContentId)
                    && setPresetNameRow (slot.presetId, filled ? name : juce::String())
                    && setPresetFlagRow (slot.presetId, filled ? flag : 0)
                    && (oldContentId <= 0 || deleteContentRow (oldContentId));
            },
            reloadAfter,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_ph", { bank, preset });
                    callListeners_ ([=] (Listener& l) { l.presetChanged (this, bank, preset); });
                }
            });
    }

    bool PresetManager::storePresetRecord (bool insert, int bank, int preset, const PresetRecord& record, bool notify)
    {
        if (! insert)
            return replacePreset (bank, preset, record.name, record.flag, &record.content, true, notify);

        if (fixedPresetsPerBank > 0)
            return false;

        return insertPreset (bank, preset, record.name, record.flag, &record.content, true, notify);
    }

    bool PresetManager::storePresetXml (bool insert, int bank, int preset, std::unique_ptr<juce::XmlElement> xml,
                                        const juce::String& sourceName, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        juce::String problem;
        const auto record = parsePresetXml (std::move (xml), sourceName, &problem);

        if (! record.has_value())
            return fail_ ("Invalid preset: " + problem);

        return storePresetRecord (insert, bank, preset, *record, notify);
    }

    bool PresetManager::removePreset (int bank, int preset, bool reloadAfter, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const auto slot = slotAt_ (bank, preset);

        if (slot.entry == nullptr)
            return false;

        const auto bankId = bankIdsByPosition.getUnchecked (bank);
        const auto contentId = slot.entry->contentId;

        return runChange_ (
            [&] {
                return (contentId <= 0 || deleteContentRow (contentId)) && deletePresetRow (slot.presetId)
                    && shiftPresetIndices (false, bankId, preset, false, -1, false);
            },
            reloadAfter,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_pd", { bank, preset });
                    callListeners_ ([=] (Listener& l) { l.presetDeleted (this, bank, preset); });
                }
            });
    }

    bool PresetManager::deletePreset (int bank, int preset, bool notify)
    {
        if (fixedPresetsPerBank > 0)
            return false;

        return removePreset (bank, preset, true, notify);
    }

    bool PresetManager::clearPreset (int bank, int preset, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const auto slot = slotAt_ (bank, preset);

        if (slot.entry == nullptr)
            return false;

        if (slot.entry->contentId == 0)
            return true;

        const auto oldContentId = slot.entry->contentId;

        return runChange_ (
            [&] {
                return setPresetNameRow (slot.presetId, {}) && setPresetFlagRow (slot.presetId, 0)
                    && setPresetContentIdRow (slot.presetId, -1) && deleteContentRow (oldContentId);
            },
            true,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_ph", { bank, preset });
                    callListeners_ ([=] (Listener& l) { l.presetChanged (this, bank, preset); });
                }
            });
    }

    bool PresetManager::movePreset (int bank, int from, int to, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable() || from == to)
            return false;

        const auto slot = slotAt_ (bank, from);

        if (slot.entry == nullptr || ! juce::isPositiveAndBelow (to, bankAt_ (bank)->presetIds.size()))
            return false;

        const auto bankId = bankIdsByPosition.getUnchecked (bank);

        return runChange_ (
            [&] {
                const bool shifted = from < to ? shiftPresetIndices (false, bankId, from, false, to, true)
                                               : shiftPresetIndices (true, bankId, to, true, from, false);
                return shifted && setPresetIndexRow (slot.presetId, to);
            },
            true,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_pm", { bank, from, to });
                    callListeners_ ([=] (Listener& l) { l.presetMoved (this, bank, from, to); });
                }
            });
    }

    bool PresetManager::setPresetFlag (int bank, int preset, int flag, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const auto slot = slotAt_ (bank, preset);

        if (slot.entry == nullptr || slot.entry->contentId == 0)
            return false;

        if (slot.entry->flag == flag)
            return true;

        return runChange_ ([&] { return setPresetFlagRow (slot.presetId, flag); },
                           true,
                           [&] {
                               if (notify)
                               {
                                   broadcast_ ("pm_ph", { bank, preset });
                                   callListeners_ ([=] (Listener& l) { l.presetChanged (this, bank, preset); });
                               }
                           });
    }

    bool PresetManager::setPresetContent (int bank, int preset, const juce::MemoryBlock& content, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const auto slot = slotAt_ (bank, preset);

        if (slot.entry == nullptr)
            return false;

        const auto oldContentId = slot.entry->contentId;

        return runChange_ (
            [&] {
                const auto newContentId = insertContentRow (content);

                return newContentId.has_value() && setPresetContentIdRow (slot.presetId, *newContentId)
                    && (oldContentId <= 0 || deleteContentRow (oldContentId));
            },
            true,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_ph", { bank, preset });
                    callListeners_ ([=] (Listener& l) { l.presetChanged (this, bank, preset); });
                }
            });
    }

    bool PresetManager::renamePreset (int bank, int preset, const juce::String& name, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const auto slot = slotAt_ (bank, preset);

        if (slot.entry == nullptr || slot.entry->contentId == 0)
            return false;

        if (slot.entry->name == name)
            return true;

        return runChange_ ([&] { return setPresetNameRow (slot.presetId, name); },
                           true,
                           [&] {
                               if (notify)
                               {
                                   broadcast_ ("pm_ph", { bank, preset });
                                   callListeners_ ([=] (Listener& l) { l.presetChanged (this, bank, preset); });
                               }
                           });
    }

    bool PresetManager::savePresetContentAndName (int bank, int preset, const juce::MemoryBlock& content,
                                                  const juce::String& name, bool notify)
    {
        const WriteScope scope (*this);

        if (! isWritable())
            return false;

        const auto slot = slotAt_ (bank, preset);

        if (slot.entry == nullptr)
            return false;

        const auto oldContentId = slot.entry->contentId;
        const bool rename = oldContentId == 0 || slot.entry->name != name;

        return runChange_ (
            [&] {
                const auto newContentId = insertContentRow (content);

                return newContentId.has_value() && setPresetContentIdRow (slot.presetId, *newContentId)
                    && (! rename || setPresetNameRow (slot.presetId, name))
                    && (oldContentId <= 0 || deleteContentRow (oldContentId));
            },
            true,
            [&] {
                if (notify)
                {
                    broadcast_ ("pm_ph", { bank, preset });
                    callListeners_ ([=] (Listener& l) { l.presetChanged (this, bank, preset); });
                }
            });
    }
}
