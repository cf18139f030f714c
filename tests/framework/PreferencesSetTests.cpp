/*
 * Exercises PreferencesSet from declaration through change, notification and saving to reading the
 * file again, and then the carers that tie a preference to a button, a combo box or a lambda.
 * Tests that need a file work in a temporary folder and call declare, open and load in that order,
 * since the declared defaults are what unusable entries fall back to. Results are checked on two
 * sides: through the set's getters, and through storedText, which parses the file without the set.
 * Recorder objects write their calls into a shared log, so that the order between listeners can be
 * compared as well.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "framework/model/PreferencesSet.h"
#include "framework/base/TextUtilities.h"

#include <functional>
#include <limits>
#include <vector>

namespace
{
    constexpr int confirmId = 0x1000000;
    constexpr int directoryId = 0x1000002;
    constexpr int scaleId = 0x2000001;
    constexpr int oversamplingId = 1;
    constexpr int calibrationId = 2;

    // The type of each default matters as much as its value: a stored text of an unsuitable type
    // is refused on load, and the default given here stays.
    void declare (vq::PreferencesSet& set)
    {
        set.addPreference (confirmId, "confirmOverwritingPreset", true, false);
        set.addPreference (directoryId, "lastDialogDirectory", "/home/user/Desktop", false);
        set.addPreference (scaleId, "userScalePercent", 100, true);
        set.addPreference (oversamplingId, "oversamplingEnabled", 0, false);
        set.addPreference (calibrationId, "meterCalibration", 986000, false);
    }

    /** The stored text of one key, read straight from the file. */
    juce::String storedText (const juce::File& file, const juce::String& key)
    {
        // parseXML gives a null pointer when the file is missing or is no well-formed XML, so a
        // badly written file shows up as "<no file>".
        const auto xml = juce::parseXML (file);

        // The two marker texts are no valid JSON, so they cannot be mistaken for a value the set
        // has stored.
        if (xml == nullptr)
            return "<no file>";

        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");

        return "<no key>";
    }

    // Logs each notification as name and decimal id, for instance "a:1". Several recorders can
    // share one log, which then shows the order they were called in. The log is held by reference
    // and has to outlive the recorder.
    struct Recorder : vq::PreferencesSet::Listener
    {
        Recorder (std::vector<juce::String>& log, juce::String n) : calls (log), name (std::move (n)) {}
        void preferenceChanged (vq::PreferencesSet& set, int id) override
        {
            calls.push_back (name + ":" + juce::String (id));

            // Runs after the entry is logged, so notifications set off inside onCall appear behind
            // the one that caused them.
            if (onCall)
                onCall (set);
        }

        std::vector<juce::String>& calls;
        juce::String name;
        std::function<void (vq::PreferencesSet&)> onCall;
    };
}

TEST (PreferencesSet, DeclaredValuesAndUndeclaredIds)
{
    vq::PreferencesSet set;
    declare (set);
    EXPECT_TRUE ((bool) set.get (confirmId));
    EXPECT_EQ ((int) set.get (calibrationId), 986000);
    EXPECT_TRUE (set.get (12345).isVoid());
    // An undeclared id is refused even when saving and notification are asked for, and the attempt
    // must not create it.
    EXPECT_FALSE (set.set (12345, 1, 1, true));
    EXPECT_TRUE (set.get (12345).isVoid());

    EXPECT_TRUE (set.set (scaleId, 150, 0, false));
    // Declaring an id again replaces the value held: 150 gives way to the new default 125.
    set.addPreference (scaleId, "userScalePercent", 125, false);
    EXPECT_EQ ((int) set.get (scaleId), 125);
}

TEST (PreferencesSet, UnchangedValueOfSameTypeIsNoChangeButATypeChangeIs)
{
    vq::PreferencesSet set;
    declare (set);
    std::vector<juce::String> calls;
    Recorder listener (calls, "r");
    set.addListener (&listener);

    EXPECT_FALSE (set.set (confirmId, true, 0, true));
    EXPECT_TRUE (calls.empty());
    // The value compares as equal to true, but the type differs, which counts as a change and is
    // what the later isInt check relies on.
    EXPECT_TRUE (set.set (confirmId, 1, 0, true));          // an int 1 replacing true
    EXPECT_TRUE (set.get (confirmId).isInt());
    EXPECT_FALSE (set.set (confirmId, 1, 0, true));
    EXPECT_TRUE (set.set (confirmId, 0, 0, false));          // no listener without notify
    // 16777216 is confirmId, 0x1000000, in decimal. Of the four calls on confirmId, two change
    // nothing and one does not notify, which leaves a single entry.
    EXPECT_EQ (calls, std::vector<juce::String> { "r:16777216" });

    // Not-a-number is refused outright, so the old 100 stays instead of some arbitrary integer.
    EXPECT_FALSE (set.set (scaleId, std::numeric_limits<double>::quiet_NaN(), 0, true));
    EXPECT_EQ ((int) set.get (scaleId), 100);
    set.removeListener (&listener);
}

TEST (PreferencesSet, SavesNowOnlyWhenAskedAndStoresJsonTexts)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("preferences.xml");
    vq::PreferencesSet set;
    declare (set);
    set.open (&file);
    set.load();
    // No file exists yet, so load leaves the defaults in place and this save writes them out. The
    // texts are JSON, which is why the directory appears with quotes of its own and the numbers
    // without.
    set.save();

    EXPECT_EQ (storedText (file, "confirmOverwritingPreset"), "true");
    EXPECT_EQ (storedText (file, "lastDialogDirectory"), "\"/home/user/Desktop\"");
    EXPECT_EQ (storedText (file, "meterCalibration"), "986000");

    // The third argument is the save mode. With 0 the change stays in memory until something else
    // causes a save.
    set.set (oversamplingId, 1, 0, false);                  // not saved
    EXPECT_EQ (storedText (file, "oversamplingEnabled"), "0");

    // Mode 1 writes the whole set, not just the changed entry, so the pending oversampling change
    // reaches the file too. The quotes in the path come back with backslashes because the text is
    // JSON inside XML.
    set.set (directoryId, "/tmp/a \"b\"", 1, false);         // saved at once, with the earlier change
    EXPECT_EQ (storedText (file, "lastDialogDirectory"), "\"/tmp/a \\\"b\\\"\"");
    EXPECT_EQ (storedText (file, "oversamplingEnabled"), "1");
}

TEST (PreferencesSet, DelayedSavesRestartWithEachChange)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("preferences.xml");
    vq::PreferencesSet set;
    declare (set);
    set.open (&file);
    set.save();

    // A mode above 1 stands for a delay of one millisecond less than its number, so 201 waits 200
    // ms.
    set.set (scaleId, 110, 201, false);                      // save 200 ms after the last change
    zor::test::pumpMessagesFor (120);
    set.set (scaleId, 120, 201, false);
    zor::test::pumpMessagesFor (120);
    // By now about 240 ms have passed since the first change but only 120 since the second. Had
    // the first timer kept running, it would have fired at 200 ms and the file would hold 120.
    EXPECT_EQ (storedText (file, "userScalePercent"), "100"); // the first timer was restarted

    // The 2000 ms are an upper limit, generous enough for a slow machine; the save itself is due
    // about 80 ms from here.
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return storedText (file, "userScalePercent") == "120"; }, 2000));
}

TEST (PreferencesSet, DestructionSavesPendingChanges)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("preferences.xml");
    {
        // The inner scope destroys the set before the file is examined, since the destructor is
        // what has to write here.
        vq::PreferencesSet set;
        declare (set);
        set.open (&file);
        set.set (calibrationId, 900000, 0, false);
        // A delay of 60 seconds, far longer than the test runs, so the timer cannot be what saves
        // the value.
        set.set (scaleId, 175, 60001, false);
    }
    EXPECT_EQ (storedText (file, "meterCalibration"), "900000");
    EXPECT_EQ (storedText (file, "userScalePercent"), "175");
}

TEST (PreferencesSet, BrokenFilesAreReadAsFarAsTheyAreSound)
{
    // A null content means that no file is created at all, unlike an empty one. The confirm field
    // is an int because the check reads the preference with getInt, where true gives 1 and false
    // gives 0.
    struct Case { const char* name; const char* content; int confirm; int scale; juce::String directory; };
    const juce::String defaultDirectory = "/home/user/Desktop";
    // Bools and numbers stand in for each other: "true" read for the scale gives 1, and "0" read
    // for the confirmation gives 0. Strings or arrays in place of numbers, and a number in place
    // of the directory, leave the default. So does 1e999, which is too large for a double. Damage
    // to one entry must not cost the complete entries around it, as the value cut off at "fal"
    // shows: the scale of 90 behind it is still read.
    const Case cases[] = {
        { "missing file", nullptr, 1, 100, defaultDirectory },
        { "empty file", "", 1, 100, defaultDirectory },
        { "not xml", "confirmOverwritingPreset=false", 1, 100, defaultDirectory },
        { "binary", "\x01\x02\x03\x04garbage", 1, 100, defaultDirectory },
        // Of a file cut short, the complete entries before the cut are kept.
        { "truncated", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"userScalePercent\" val=\"150\"/>\n  <VALUE name=\"confirmOv",
          1, 150, defaultDirectory },
        { "truncated inside a value", "<PROPERTIES><VALUE name=\"confirmOverwritingPreset\" val=\"fal<VALUE name=\"userScalePercent\" val=\"90\"/>"
                                      "<VALUE name=\"lastDialogDirectory\" val=\"&quot;/da", 1, 90, defaultDirectory },
        { "binary header, garbage", "PROP\xff\xff\xff\x7fuserScalePercent", 1, 100, defaultDirectory },
        { "compressed header, garbage", "CPRP\x78\x9c\xff\xfe garbage", 1, 100, defaultDirectory },
        { "not finite", "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"1e999\"/><VALUE name=\"confirmOverwritingPreset\" val=\"NaN\"/>"
                        "</PROPERTIES>", 1, 100, defaultDirectory },
        { "wrong root", "<SETTINGS><VALUE name=\"userScalePercent\" val=\"150\"/></SETTINGS>", 1, 100, defaultDirectory },
        { "sound values", "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"150\"/><VALUE name=\"confirmOverwritingPreset\" val=\"false\"/>"
                          "<VALUE name=\"lastDialogDirectory\" val=\"&quot;/data&quot;\"/></PROPERTIES>", 0, 150, "/data" },
        { "wrong types", "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"&quot;big&quot;\"/><VALUE name=\"confirmOverwritingPreset\" val=\"[1,2]\"/>"
                         "<VALUE name=\"lastDialogDirectory\" val=\"42\"/></PROPERTIES>", 1, 100, defaultDirectory },
        { "not json", "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"{oops\"/><VALUE name=\"confirmOverwritingPreset\" val=\"\"/>"
                      "<VALUE name=\"lastDialogDirectory\" val=\"/unquoted\"/></PROPERTIES>", 1, 100, defaultDirectory },
        { "bool for int and int for bool", "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"true\"/>"
                                           "<VALUE name=\"confirmOverwritingPreset\" val=\"0\"/></PROPERTIES>", 0, 1, defaultDirectory },
        { "unknown keys", "<PROPERTIES><VALUE name=\"somethingElse\" val=\"1\"/><VALUE name=\"\" val=\"2\"/>"
                          "<VALUE name=\"userScalePercent\" val=\"90\"/></PROPERTIES>", 1, 90, defaultDirectory },
    };

    for (const auto& c : cases)
    {
        // A new folder for each case keeps files written or set aside by one case from being read
        // by the next.
        zor::test::TempFolder folder;
        const auto file = folder.getChildFile ("preferences.xml");

        if (c.content != nullptr)
        {
            // (replaceWithData would delete the file for an empty content)
            ASSERT_TRUE (*c.content == 0 ? file.create().wasOk() : file.replaceWithData (c.content, strlen (c.content)));
        }

        vq::PreferencesSet set;
        declare (set);
        set.open (&file);
        set.load();
        // Follows load at once, as at start-up, so a missing or damaged file is replaced by a
        // complete one before the checks below.
        set.save();

        EXPECT_EQ (set.getInt (confirmId), c.confirm) << c.name;
        EXPECT_EQ (set.getInt (scaleId), c.scale) << c.name;
        EXPECT_EQ (set.get (directoryId).toString(), c.directory) << c.name;

        // After start-up the file holds every declared key, and foreign keys stay in it.
        for (auto* key : { "confirmOverwritingPreset", "lastDialogDirectory", "userScalePercent", "oversamplingEnabled", "meterCalibration" })
        {
            EXPECT_NE (storedText (file, key), "<no key>") << c.name << " " << key;
        }

        // Wrapping the name in a juce::String compares the characters; two plain char pointers
        // would compare addresses.
        if (juce::String (c.name) == "unknown keys")
        {
            EXPECT_EQ (storedText (file, "somethingElse"), "1");
        }

        // The values read are what the rewritten file holds.
        EXPECT_EQ (storedText (file, "userScalePercent"), juce::JSON::toString (set.get (scaleId), false, 15)) << c.name;
    }
}

TEST (PreferencesSet, ARefusedFileIsSetAsideByteForByteAndTheNextStartIsClean)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("preferences.xml");
    // Holds one complete entry, then a second that breaks off inside a character reference, so the
    // document as a whole cannot be parsed.
    const std::string damaged = "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"150\"/><VALUE name=\"x\" val=\"&#x";
    ASSERT_TRUE (file.replaceWithData (damaged.data(), damaged.size()));

    // The first round meets the damaged file, the second the one that the first has written. Both
    // must give 150, the second without setting another file aside.
    for (int start = 0; start < 2; ++start)
    {
        vq::PreferencesSet set;
        declare (set);
        set.open (&file);
        set.load();
        set.save();
        EXPECT_EQ (set.getInt (scaleId), 150) << start;   // recovered, then written anew
    }

    // The wildcard leaves the changing part of the name open. Exactly one match proves that the
    // second start found nothing to refuse, and the ASSERT guards the access to aside[0].
    const auto aside = folder.getFile().findChildFiles (juce::File::findFiles, false, "preferences.damaged-*.xml");
    ASSERT_EQ (aside.size(), 1);
    juce::MemoryBlock kept;
    ASSERT_TRUE (aside[0].loadFileAsData (kept));
    // The copy has to equal the original bytes, not the recovered entries, so that nothing the
    // reader skipped is lost.
    EXPECT_EQ (kept, juce::MemoryBlock (damaged.data(), damaged.size()));
    EXPECT_EQ (storedText (file, "userScalePercent"), "150");
}

TEST (PreferencesSet, ValuesJucesJsonParserCannotReadSafelyAreNotParsed)
{
    // JUCE's JSON parser recurses once per level (a deep value would exhaust the stack) and
    // gathers digits in a 64-bit integer (a long number overflows it).
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("preferences.xml");
    // Nothing but opening brackets, 200000 levels deep. A guard has to turn this down before the
    // parser starts to recurse.
    const auto deep = std::string (200000, '[');
    const auto text = "<PROPERTIES><VALUE name=\"userScalePercent\" val=\"" + deep + "\"/>"
                      "<VALUE name=\"lastDialogDirectory\" val=\"&quot;[[[[&quot;\"/>"
                      "<VALUE name=\"meterCalibration\" val=\"986000111111111111111.5\"/>"
                      "<VALUE name=\"oversamplingEnabled\" val=\"123456789012345678\"/>"
                      "<VALUE name=\"confirmOverwritingPreset\" val=\"-\"/></PROPERTIES>";   // JUCE reads past the end
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    vq::PreferencesSet set;
    declare (set);
    set.open (&file);
    set.load();
    EXPECT_EQ (set.getInt (scaleId), 100);
    // A guard that counted brackets without regard to quotes would wrongly refuse this harmless
    // directory name.
    EXPECT_EQ (set.get (directoryId).toString(), "[[[[");   // brackets inside a string are text
    EXPECT_EQ (set.getInt (calibrationId), 986000);
    // Eighteen digits always fit a signed 64-bit integer, whose largest value has nineteen. The
    // value is beyond an int, hence the cast to int64, whereas the longer calibration number above
    // falls back to its default.
    EXPECT_EQ ((juce::int64) set.get (oversamplingId), 123456789012345678);   // 18 digits still read
    EXPECT_TRUE ((bool) set.get (confirmId));
}

TEST (PreferencesSet, TextsReadBackAsTheyAreHeld)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("preferences.xml");

    // JUCE's JSON writer escapes characters beyond U+FFFF as surrogate pairs; a file name may
    // hold bytes that are no UTF-8; a lone surrogate is what JUCE's own reader made of "\uD800".
    const juce::String texts[] = {
        juce::String::fromUTF8 ("/home/u/caf\xc3\xa9 \xf0\x9f\x8e\xb9/\xf4\x8f\xbf\xbd"),
        juce::String (juce::CharPointer_UTF8 ("/home/u/ab\xff\xfe" "cd")),
        "/x" + juce::String::charToString (0xd800) + "y",
    };

    // The file is shared by the rounds, so from the second on, load also has to cope with what the
    // previous text left there.
    for (const auto& text : texts)
    {
        vq::PreferencesSet set;
        declare (set);
        set.open (&file);
        set.load();
        // Saved at once, because the second set reads the file while this one is still alive.
        set.set (directoryId, text, 1, false);
        // The comparison is with the text held, not the one passed in: a text that is not valid
        // UTF-8 may be altered by set, but what is then held must be well formed and survive the
        // file unchanged.
        const auto held = set.get (directoryId).toString();

        vq::PreferencesSet reread;
        declare (reread);
        reread.open (&file);
        reread.load();
        EXPECT_EQ (reread.get (directoryId).toString(), held) << held;
        EXPECT_TRUE (vq::isWellFormedUtf8 (held.toRawUTF8(), held.getNumBytesAsUTF8())) << held;
    }

    // The valid one is held unchanged.
    vq::PreferencesSet reread;
    declare (reread);
    reread.open (&file);
    reread.load();
    // The file still holds the last text of the loop, so this is a real change and not a repeat of
    // the stored value.
    reread.set (directoryId, texts[0], 1, false);
    EXPECT_EQ (reread.get (directoryId).toString(), texts[0]);
}

TEST (PreferencesSet, APathThatCannotBeWrittenKeepsTheValuesInMemory)
{
    zor::test::TempFolder folder;
    const auto blocked = folder.getChildFile ("preferences.xml");
    ASSERT_TRUE (blocked.createDirectory().wasOk());        // a folder where the file should be

    vq::PreferencesSet set;
    declare (set);
    set.open (&blocked);
    set.load();
    // The result reports that the value has changed, not that it was saved: it is true although
    // the path cannot be written.
    EXPECT_TRUE (set.set (scaleId, 130, 1, false));
    set.save();
    EXPECT_EQ (set.getInt (scaleId), 130);
    // A failed save must not remove or replace the folder that stands in its way.
    EXPECT_TRUE (blocked.isDirectory());
}

TEST (PreferencesSet, LoadDoesNotTellListeners)
{
    zor::test::TempFolder folder;
    const auto file = folder.getChildFile ("preferences.xml");
    const char* content = "<PROPERTIES><VALUE name=\"oversamplingEnabled\" val=\"1\"/></PROPERTIES>";
    ASSERT_TRUE (file.replaceWithData (content, strlen (content)));

    vq::PreferencesSet set;
    declare (set);
    std::vector<juce::String> calls;
    Recorder listener (calls, "r");
    // Registered before load, so that an empty log means load was silent and not that the listener
    // came too late. The value did change, from 0 to 1.
    set.addListener (&listener);
    set.open (&file);
    set.load();
    EXPECT_EQ (set.getInt (oversamplingId), 1);
    EXPECT_TRUE (calls.empty());
    set.removeListener (&listener);
}

TEST (PreferencesSet, ListenersRunLastRegisteredFirstAndRemovalDuringACallIsSafe)
{
    vq::PreferencesSet set;
    declare (set);
    std::vector<juce::String> calls;
    Recorder a (calls, "a"), b (calls, "b"), c (calls, "c"), d (calls, "d"), late (calls, "late");

    for (auto* l : { &a, &b, &c, &d })
        set.addListener (l);

    // Counted twice, b would show up twice in the log of the first change.
    set.addListener (&b);   // a second registration is ignored

    // d removes itself, c removes a (not yet called) and adds a newcomer, which waits for
    // the next change.
    d.onCall = [&] (vq::PreferencesSet& s) { s.removeListener (&d); };
    // Alters the list in the middle of a pass: a, due last, must be skipped, and late must not be
    // called for a change that was already under way when it joined.
    c.onCall = [&] (vq::PreferencesSet& s) { s.removeListener (&a); s.addListener (&late); };

    set.set (oversamplingId, 1, 0, true);
    EXPECT_EQ (calls, (std::vector<juce::String> { "d:1", "c:1", "b:1" }));

    calls.clear();
    // Without this, c would repeat its removal and registration during the second change.
    c.onCall = nullptr;
    set.set (oversamplingId, 0, 0, true);
    // The newcomer was registered last and is therefore called first. Both a and d are gone for
    // good.
    EXPECT_EQ (calls, (std::vector<juce::String> { "late:1", "c:1", "b:1" }));

    // Here a and d are no longer registered, so removal also has to accept a listener the set does
    // not know.
    for (auto* l : { &a, &b, &c, &d, &late })
        set.removeListener (l);
}

TEST (PreferencesSet, NestedNotificationsEachSkipRemovedListeners)
{
    vq::PreferencesSet set;
    declare (set);
    std::vector<juce::String> calls;
    Recorder a (calls, "a"), b (calls, "b"), c (calls, "c");
    set.addListener (&a);
    set.addListener (&b);
    set.addListener (&c);

    // c reacts to the first change by making a second one, during which b goes away.
    c.onCall = [&] (vq::PreferencesSet& s)
    {
        if (s.getInt (oversamplingId) == 1)
        {
            // Set from inside the outer pass, so b removes itself during the inner one, before the
            // outer pass has got to it.
            b.onCall = [&] (vq::PreferencesSet& inner) { inner.removeListener (&b); };
            // The inner pass calls c again while oversampling is still 1, so this line runs a
            // second time. By then the calibration is already 5, the call is no change, and the
            // nesting ends there.
            s.set (calibrationId, 5, 0, true);
        }
    };

    set.set (oversamplingId, 1, 0, true);
    // The inner pass runs to its end (c:2, b:2, a:2) before the outer one goes on. That one then
    // has to skip b, which left in between, and finish with a:1.
    EXPECT_EQ (calls, (std::vector<juce::String> { "c:1", "c:2", "b:2", "a:2", "a:1" }));

    set.removeListener (&a);
    set.removeListener (&c);
}

//==============================================================================
TEST (PreferenceCarers, SwitchFollowsAnIntegerPreferenceAndWritesBools)
{
    vq::PreferencesSet set;
    declare (set);
    juce::ToggleButton button;
    button.setClickingTogglesState (true);
    // Declared after the set and the button, so the carer is destroyed before either of them.
    vq::PreferencesSet::SwitchCarer carer (set, oversamplingId, button);
    carer.refresh();
    EXPECT_FALSE (button.getToggleState());

    set.set (oversamplingId, 1, 0, true);
    EXPECT_TRUE (button.getToggleState());
    set.set (oversamplingId, 5, 0, true);                    // neither value: unchanged
    EXPECT_TRUE (button.getToggleState());
    set.set (oversamplingId, 0, 0, true);
    EXPECT_FALSE (button.getToggleState());

    // JUCE delivers triggerClick through the message queue, so the state changes only once
    // messages are pumped.
    button.triggerClick();
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return button.getToggleState(); }, 2000));
    // The click replaces the int 0 by a bool, which is why readers of an integer preference have
    // to accept both types.
    EXPECT_TRUE (set.get (oversamplingId).isBool());
    EXPECT_TRUE ((bool) set.get (oversamplingId));

    button.triggerClick();
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return ! button.getToggleState(); }, 2000));
    EXPECT_TRUE (set.get (oversamplingId).isBool());
    EXPECT_FALSE ((bool) set.get (oversamplingId));
}

TEST (PreferenceCarers, ComboBoxWritesIndexOrItemId)
{
    vq::PreferencesSet set;
    declare (set);
    juce::ComboBox box;
    // The item ids 10 and 20 differ from the indices 0 and 1, so a mix-up of the two modes cannot
    // pass unnoticed.
    box.addItem ("Off", 10);
    box.addItem ("On", 20);

    {
        vq::PreferencesSet::ComboBoxCarer carer (set, oversamplingId, box);
        carer.refresh();
        EXPECT_EQ (box.getSelectedItemIndex(), 0);

        // The synchronous notification makes the carer write before the next line reads the
        // preference.
        box.setSelectedId (20, juce::sendNotificationSync);
        EXPECT_EQ (set.getInt (oversamplingId), 1);
        // In a juce::ComboBox the id 0 means no selection, whose index is -1, and that is stored
        // as it is.
        box.setSelectedId (0, juce::sendNotificationSync);   // nothing selected
        EXPECT_EQ (set.getInt (oversamplingId), -1);
    }

    // The first carer went with its scope. Were it still attached, changes of the box would go on
    // writing to the oversampling preference too.
    vq::PreferencesSet::ComboBoxCarer carer (set, calibrationId, box);
    // From here on the carer works with item ids in both directions: a stored 20 selects "On", and
    // choosing "Off" stores 10.
    carer.setUseItemIds (true);
    set.set (calibrationId, 20, 0, true);
    EXPECT_EQ (box.getSelectedId(), 20);
    box.setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ (set.getInt (calibrationId), 10);
}

TEST (PreferenceCarers, LambdaRunsForItsOwnIdOnlyAndCarersLeaveOnDestruction)
{
    vq::PreferencesSet set;
    declare (set);
    int runs = 0;
    {
        vq::PreferencesSet::LambdaPreferenceCarer carer (set, scaleId, [&] { ++runs; });
        carer.refresh();
        set.set (scaleId, 150, 0, true);
        set.set (oversamplingId, 1, 0, true);
        // One run comes from refresh and one from the change of the scale; the oversampling change
        // does not count.
        EXPECT_EQ (runs, 2);
        EXPECT_EQ (carer.saveMode, 0);
    }
    // The lambda refers to a local counter, so a carer that stayed registered after its
    // destruction would show up here as a third run.
    set.set (scaleId, 175, 0, true);
    EXPECT_EQ (runs, 2);
}

TEST (PreferencesSet, ValueToIntegerNeverConvertsUndefined)
{
    struct Case { juce::var value; int expected; };
    // Fractions are cut towards zero, and finite numbers beyond the int range stop at its limit.
    // What has no usable number gives the fallback: not-a-number, "abc", an empty var, and
    // "1e400", which is too large for a double.
    const Case cases[] = {
        { true, 1 }, { 7, 7 }, { (juce::int64) 1 << 40, std::numeric_limits<int>::max() },
        { 2.9, 2 }, { -2.9, -2 }, { 1.0e300, std::numeric_limits<int>::max() },
        { std::numeric_limits<double>::quiet_NaN(), -5 }, { "12", 12 }, { "-3", -3 },
        { "abc", -5 }, { "1e400", -5 }, { juce::var(), -5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vq::varToInt (c.value, -5), c.expected) << c.value.toString();
}
