#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/base/SettingsFile.h"

#include <functional>
#include <map>
#include <memory>

namespace vq
{
    /** The program's preferences: integer ids mapped to juce::var values, each declared with a
        key (its name in the file) and a default. Values are kept in a properties file in XML
        form, one JSON text per key; saving happens now, after a delay, or at the next save,
        as each change asks. Message thread only. */
    class PreferencesSet : private juce::Timer
    {
    public:
        /** Hears of changed values. Listeners are called last registered first; one removed
            during a call is skipped, and none is called twice. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void preferenceChanged (PreferencesSet& set, int id) = 0;
        };

        /** Base of the objects that keep one widget or action in step with preferences.
            Registers with the set on construction and leaves it on destruction. Its own writes
            use saveMode (0 by default: they are saved with the next save of the set). */
        class Carer : public Listener
        {
        public:
            explicit Carer (PreferencesSet& set);
            ~Carer() override;

            /** Brings the widget in line with the stored value; call once after construction. */
            virtual void refresh() { applyPreference(); }
            virtual void applyPreference() = 0;

            PreferencesSet& getSet() const noexcept { return *set; }

            juce::uint8 saveMode = 0;

        protected:
            PreferencesSet* set;
        };

        /** A carer bound to one preference id. */
        class SinglePreferenceCarer : public Carer
        {
        public:
            SinglePreferenceCarer (PreferencesSet& set, int id);
            void preferenceChanged (PreferencesSet& set, int changedId) override;

            int getId() const noexcept { return id; }

        protected:
            int id;
        };

        /** Keeps a combo box's selection (by index, or by item id) in step with an integer
            preference. */
        class ComboBoxCarer : public SinglePreferenceCarer, private juce::ComboBox::Listener
        {
        public:
            ComboBoxCarer (PreferencesSet& set, int id, juce::ComboBox& comboBox);
            ~ComboBoxCarer() override;

            /** Select entries by item id (true) or by index (false, the default). */
            void setUseItemIds (bool shouldUseItemIds) noexcept { useItemIds = shouldUseItemIds; }
            void applyPreference() override;

        private:
            void comboBoxChanged (juce::ComboBox*) override;

            juce::ComboBox& comboBox;
            bool useItemIds = false;
        };

        /** Keeps a toggle button in step with a preference: onValue shows it on, offValue off. */
        class SwitchCarer : public SinglePreferenceCarer, private juce::Button::Listener
        {
        public:
            SwitchCarer (PreferencesSet& set, int id, juce::Button& button);
            ~SwitchCarer() override;

            void applyPreference() override;

            juce::var offValue { false };
            juce::var onValue { true };

        private:
            void buttonClicked (juce::Button*) override;

            juce::Button& button;
        };

        /** Runs a function whenever its preference changes (and on refresh). */
        class LambdaPreferenceCarer : public SinglePreferenceCarer
        {
        public:
            LambdaPreferenceCarer (PreferencesSet& set, int id, std::function<void()> action = {});
            void applyPreference() override;

            std::function<void()> action;
        };

        /** Preference id ranges of the layers. */
        static constexpr int firstFrameworkId = 0x1000000;
        static constexpr int firstFamilyId = 0x2000000;

        PreferencesSet();
        ~PreferencesSet() override;

        /** Declares a preference; a second declaration resets the value to the new default. */
        void addPreference (int id, const juce::String& key, const juce::var& defaultValue, bool saveNow);

        /** The current value; a shared void var for an id never declared. */
        const juce::var& get (int id) const;

        /** The declared default; a shared void var for an id never declared. */
        const juce::var& getDefault (int id) const;

        /** The value as an integer; the default's when the value is not a finite number. */
        int getInt (int id) const;

        /** saveMode 0: do not save; 1: save now; n > 1: save n - 1 ms after the last change.
            Returns false, doing nothing, for an undeclared id or an unchanged value. */
        bool set (int id, const juce::var& value, int saveMode, bool notify);

        /** As set, with the delay given directly: 0 saves now, below 0 never, above 0 after
            that many milliseconds. An int replacing an equal bool counts as a change. A number
            that is not finite is refused. */
        bool setValue (int id, const juce::var& value, int saveDelayMs, bool notify);

        /** Binds the set to a file (null: to none), closing the current one first. */
        void open (const juce::File* file);

        /** Replaces the values by those the file holds. A stored text that is not JSON, or
            whose type does not fit the default, gives the default; of a damaged file the
            complete entries before the damage are read. Listeners are not told. */
        void load();

        /** Writes every declared value into the file and saves it when anything changed. */
        void save();

        SettingsFile* getFile() const noexcept { return file.get(); }

        void addListener (Listener* listener);
        void removeListener (Listener* listener);

    private:
        struct Iteration
        {
            int index;
            bool setAlive;
            Iteration* outer;
        };

        void timerCallback() override;
        void notify_ (int id);
        void recoverDamagedFile_();

        std::map<int, juce::var> values;
        std::map<int, juce::String> keys;
        std::map<int, juce::var> defaults;
        std::unique_ptr<SettingsFile> file;
        juce::Array<Listener*> listeners;
        Iteration* activeIterations = nullptr;

        JUCE_DECLARE_NON_COPYABLE (PreferencesSet)
    };

    /** A var as an integer without undefined conversions: numbers are rounded towards zero and
        limited to the int range, bools give 0 or 1, numeric texts their value; anything else,
        a NaN included, gives fallback. */
    int varToInt (const juce::var& value, int fallback);
}
