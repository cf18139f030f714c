#include "framework/model/PreferencesSet.h"

#include "framework/base/FolderUtilities.h"
#include "framework/base/OutsideJson.h"
#include "framework/base/OutsideXml.h"
#include "framework/base/TextUtilities.h"

#include <cmath>
#include <limits>

namespace vq
{
    namespace
    {
        const juce::var& voidVar()
        {
            static const juce::var none;
            return none;
        }

        bool isNumberLike (const juce::var& v)
        {
            return v.isBool() || v.isInt() || v.isInt64() || v.isDouble();
        }

        /** Preferences are plain values: a few levels are plenty. */
        constexpr int maxPreferenceNesting = 16;

        /** Whether a value read from the file may stand for a preference with this default. */
        bool fitsDefault (const juce::var& stored, const juce::var& declared)
        {
            if (stored.isVoid() || stored.isUndefined())
                return false;

            if (stored.isDouble() && ! std::isfinite ((double) stored))
                return false;

            if (declared.isVoid())
                return true;

            // Switches write true/false into integer preferences, and the reverse is as valid.
            if (isNumberLike (declared))
                return isNumberLike (stored);

            if (declared.isString())  return stored.isString();
            if (declared.isArray())   return stored.isArray();
            if (declared.isObject())  return stored.isObject();

            return true;
        }
    }

    int varToInt (const juce::var& value, int fallback)
    {
        if (value.isBool())
            return (bool) value ? 1 : 0;

        if (value.isInt())
            return (int) value;

        if (value.isInt64() || value.isDouble())
        {
            const double d = value.isInt64() ? (double) (juce::int64) value : (double) value;

            if (! std::isfinite (d))
                return fallback;

            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                       (double) std::numeric_limits<int>::max(), std::trunc (d));
        }

        if (value.isString())
        {
            const auto text = value.toString().trim();
            const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

            if (digits.isNotEmpty() && digits.length() <= 9 && digits.containsOnly ("0123456789"))
                return text.getIntValue();
        }

        return fallback;
    }

    //==============================================================================
    PreferencesSet::PreferencesSet() = default;

    PreferencesSet::~PreferencesSet()
    {
        save();

        for (auto* it = activeIterations; it != nullptr; it = it->outer)
        {
            it->index = 0;
            it->setAlive = false;
        }

        file.reset();
        values.clear();
        keys.clear();
        defaults.clear();
    }

    void PreferencesSet::addPreference (int id, const juce::String& key, const juce::var& defaultValue, bool saveNow)
    {
        keys[id] = key;
        values[id] = defaultValue;
        defaults[id] = defaultValue;

        if (saveNow)
            save();
    }

    const juce::var& PreferencesSet::get (int id) const
    {
        const auto found = values.find (id);
        return found != values.end() ? found->second : voidVar();
    }

    const juce::var& PreferencesSet::getDefault (int id) const
    {
        const auto found = defaults.find (id);
        return found != defaults.end() ? found->second : voidVar();
    }

    int PreferencesSet::getInt (int id) const
    {
        return varToInt (get (id), varToInt (getDefault (id), 0));
    }

    bool PreferencesSet::set (int id, const juce::var& value, int saveMode, bool notify)
    {
        return setValue (id, value, saveMode - 1, notify);
    }

    bool PreferencesSet::setValue (int id, const juce::var& value, int saveDelayMs, bool notify)
    {
        auto found = values.find (id);

        if (found == values.end())
            return false;

        if (value.isDouble() && ! std::isfinite ((double) value))
            return false;

        // A text is held as it will read back from the file: bytes that are no UTF-8 (a file
        // name can hold them) become U+FFFD, as JUCE's JSON writer would otherwise store
        // other characters in their place.
        auto held = value;

        if (value.isString())
        {
            const auto text = value.toString();

            if (! isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()))
                held = textFromOutsideUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        if (found->second.equalsWithSameType (held))
            return false;

        found->second = held;

        if (saveDelayMs == 0)
            save();
        else if (saveDelayMs > 0)
            startTimer (saveDelayMs);

        if (notify)
            notify_ (id);

        return true;
    }

    void PreferencesSet::notify_ (int id)
    {
        Iteration iteration { listeners.size(), true, activeIterations };
        activeIterations = &iteration;

        while (--iteration.index >= 0)
        {
            listeners.getUnchecked (iteration.index)->preferenceChanged (*this, id);

            // The set may have been deleted by the listener; then the loop just ends.
            if (! iteration.setAlive)
                return;
        }

        activeIterations = iteration.outer;
    }

    void PreferencesSet::addListener (Listener* listener)
    {
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }

    void PreferencesSet::removeListener (Listener* listener)
    {
        const int index = listeners.indexOf (listener);

        if (index < 0)
            return;

        listeners.remove (index);

        // Running notifications walk downwards: one that has yet to reach the removed
        // position moves one step down with the shifted listeners.
        for (auto* it = activeIterations; it != nullptr; it = it->outer)
            if (index < it->index)
                --it->index;
    }

    void PreferencesSet::open (const juce::File* newFile)
    {
        // The old file writes what it holds; a delayed save still pending goes to the new one.
        file.reset();

        if (newFile == nullptr)
            return;

        file = std::make_unique<SettingsFile> (*newFile);
    }

    void PreferencesSet::load()
    {
        if (file == nullptr)
            return;

        if (! file->isValidFile())
            recoverDamagedFile_();

        for (const auto& [id, key] : keys)
        {
            if (key.isEmpty() || ! file->containsKey (key))
                continue;

            const auto text = file->getValue (key);
            const auto parsed = parseOutsideJsonValue (text, maxPreferenceNesting);
            values[id] = fitsDefault (parsed, getDefault (id)) ? parsed : getDefault (id);
        }
    }

    void PreferencesSet::recoverDamagedFile_()
    {
        // The file is there but could not be read as a whole (cut short by a crash or a full
        // disk, or edited by hand). It is set aside under a dated name, so that nothing of it
        // is lost and the next start is clean; every complete VALUE element before the damage
        // is still taken, so that the save at shutdown keeps the values the user had.
        // Files that are not preference files at all give only defaults.
        const auto location = file->getFile();
        const auto problem = file->getLoadProblem();
        constexpr juce::int64 largestPlausibleFile = 1 << 20;

        juce::MemoryBlock bytes;
        const bool readable = location.existsAsFile() && location.getSize() <= largestPlausibleFile
                              && location.loadFileAsData (bytes);

        // From here on the set writes a fresh file in its place.
        setAsideRefusedFile (location, problem);

        if (! readable)
            return;

        const auto text = textFromOutsideUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize());
        auto body = text.trimStart();

        if (body.startsWith ("<?"))
            body = body.fromFirstOccurrenceOf ("?>", false, false).trimStart();

        if (! body.startsWith ("<PROPERTIES"))
            return;

        int recovered = 0;

        for (int start = body.indexOf ("<VALUE"); start >= 0; start = body.indexOf (start + 1, "<VALUE"))
        {
            const int end = body.indexOf (start, "/>");

            if (end < 0)
                break;

            const auto fragment = body.substring (start, end + 2);

            // An element cut short runs into the next one; it is skipped.
            if (fragment.lastIndexOfChar ('<') != 0)
                continue;

            juce::String ignored;
            const auto element = parseOutsideXml (fragment, ignored);

            if (element == nullptr || element->getTagName() != "VALUE" || ! element->hasAttribute ("val"))
                continue;

            const auto key = element->getStringAttribute ("name");

            if (key.isNotEmpty())
            {
                file->setValue (key, element->getStringAttribute ("val"));
                ++recovered;
            }
        }

        printStartupLine (juce::String (recovered) + " value(s) of the damaged preferences were recovered");
    }

    void PreferencesSet::save()
    {
        stopTimer();

        if (file == nullptr)
            return;

        for (const auto& [id, key] : keys)
            if (key.isNotEmpty())
                file->setValue (key, juce::JSON::toString (get (id), false, 15));

        file->saveIfNeeded();
    }

    void PreferencesSet::timerCallback()
    {
        save();
    }

    //==============================================================================
    PreferencesSet::Carer::Carer (PreferencesSet& s) : set (&s)
    {
        set->addListener (this);
    }

    PreferencesSet::Carer::~Carer()
    {
        set->removeListener (this);
    }

    PreferencesSet::SinglePreferenceCarer::SinglePreferenceCarer (PreferencesSet& s, int preferenceId)
        : Carer (s), id (preferenceId)
    {
    }

    void PreferencesSet::SinglePreferenceCarer::preferenceChanged (PreferencesSet&, int changedId)
    {
        if (changedId == id)
            refresh();
    }

    //==============================================================================
    PreferencesSet::ComboBoxCarer::ComboBoxCarer (PreferencesSet& s, int preferenceId, juce::ComboBox& box)
        : SinglePreferenceCarer (s, preferenceId), comboBox (box)
    {
        comboBox.addListener (this);
    }

    PreferencesSet::ComboBoxCarer::~ComboBoxCarer()
    {
        comboBox.removeListener (this);
    }

    void PreferencesSet::ComboBoxCarer::applyPreference()
    {
        const int n = varToInt (set->get (id), 0);

        if (useItemIds)
            comboBox.setSelectedId (n, juce::dontSendNotification);
        else
            comboBox.setSelectedItemIndex (n, juce::dontSendNotification);
    }

    void PreferencesSet::ComboBoxCarer::comboBoxChanged (juce::ComboBox*)
    {
        const int n = useItemIds ? comboBox.getSelectedId() : comboBox.getSelectedItemIndex();
        set->setValue (id, juce::var (n), (int) saveMode - 1, true);
    }

    //==============================================================================
    PreferencesSet::SwitchCarer::SwitchCarer (PreferencesSet& s, int preferenceId, juce::Button& b)
        : SinglePreferenceCarer (s, preferenceId), button (b)
    {
        button.addListener (this);
    }

    PreferencesSet::SwitchCarer::~SwitchCarer()
    {
        button.removeListener (this);
    }

    void PreferencesSet::SwitchCarer::applyPreference()
    {
        const auto& value = set->get (id);

        if (value.equals (onValue))
            button.setToggleState (true, juce::dontSendNotification);
        else if (value.equals (offValue))
            button.setToggleState (false, juce::dontSendNotification);
    }

    void PreferencesSet::SwitchCarer::buttonClicked (juce::Button*)
    {
        const bool on = (bool) button.getToggleStateValue().getValue();
        set->setValue (id, on ? onValue : offValue, (int) saveMode - 1, true);
    }

    //==============================================================================
    PreferencesSet::LambdaPreferenceCarer::LambdaPreferenceCarer (PreferencesSet& s, int preferenceId,
                                                                  std::function<void()> f)
        : SinglePreferenceCarer (s, preferenceId), action (std::move (f))
    {
    }

    void PreferencesSet::LambdaPreferenceCarer::applyPreference()
    {
        if (action)
            action();
    }
}
