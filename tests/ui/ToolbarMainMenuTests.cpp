// The main menu: its items, the version, the state through the clipboard, preset files out and
// in, and the manual opened through a stand-in xdg-open.

#include "ToolbarTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

using zor::test::ToolbarFixture;
using zor::test::menuTexts;

namespace
{
    // Turns a braced list into a StringArray, so that an expected menu can mix plain literals with
    // computed entries such as "Ver. " + version.
    juce::StringArray texts (std::initializer_list<juce::String> items)
    {
        juce::StringArray result;
        for (const auto& i : items)
            result.add (i);
        return result;
    }

    /** Lowers the process's file size limit (writes past it fail with EFBIG rather than
        raising SIGXFSZ) for the life of the object; root is held to it as well. */
    class FileSizeLimit
    {
    public:
        // Reads the old limit, ignores the signal, then lowers the limit. If either limit call
        // fails, set stays false, problem() carries the system's text and the destructor restores
        // nothing, so a caller has to ask isSet() before relying on the limit.
        explicit FileSizeLimit (rlim_t bytes)
        {
            if (getrlimit (RLIMIT_FSIZE, &saved) != 0)
            {
                failed();
                return;
            }

            // The signal is ignored before the limit drops. In the other order a write in between
            // could end the process, which is what SIGXFSZ does by default.
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit lowered = saved;
            // Only the soft limit moves. The hard limit stays as it was, so a process without
            // privileges may raise the soft one again in the destructor.
            lowered.rlim_cur = bytes;

            if (setrlimit (RLIMIT_FSIZE, &lowered) != 0)
            {
                // The error text is taken first, because the std::signal call after it may change
                // errno.
                failed();
                std::signal (SIGXFSZ, previousHandler);
                return;
            }

            set = true;
        }

        ~FileSizeLimit()
        {
            // Undoes the constructor in reverse: the limit goes back up while the signal is still
            // ignored, and the handler follows.
            if (set)
            {
                setrlimit (RLIMIT_FSIZE, &saved);
                std::signal (SIGXFSZ, previousHandler);
            }
        }

        bool isSet() const noexcept { return set; }
        juce::String problem() const { return error; }

    private:
        void failed() { error = std::strerror (errno); }

        // The limits as they were before, written back whole by the destructor.
        rlimit saved {};
        void (*previousHandler) (int) = SIG_DFL;
        bool set = false;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (FileSizeLimit)
    };

    // Drives the main menu in two steps: openMenu() leaves the shown menu in dialogs.menus, where
    // item() can inspect it, and choose() then answers it. An answered menu is used up, so each
    // further choice needs another openMenu().
    class ToolbarMainMenu : public ToolbarFixture
    {
    protected:
        void openMenu() { click ("burger menu"); }

        // Looks only in the menu shown last, and gives null when no menu was shown or the text
        // isn't in it. Fetch the item again after each openMenu(), since its enabled and ticked
        // flags belong to one opening.
        const juce::PopupMenu::Item* item (const juce::String& text) const
        {
            return dialogs.menus.empty() ? nullptr : zor::test::findMenuItem (dialogs.menus.back(), text);
        }

        // Gives an empty folder under the temp directory, for example "toolbar-export" for
        // "export". What an earlier run left there is deleted first, so a second call with the
        // same name in one test would wipe the files made since the first.
        juce::File folder (const juce::String& name) const
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("toolbar-" + name);
            f.deleteRecursively();
            f.createDirectory();
            return f;
        }
    };
}

TEST_F (ToolbarMainMenu, ItemsWithAndWithoutAltAndImportExport)
{
    // The options name a manual, and that is enough for the item to be listed; nothing here
    // creates the file.
    makeToolbar (productOptions().withManualFile (juce::File ("/nowhere/manual.pdf")));
    openMenu();
    const auto version = core->getVersionText (false);
    EXPECT_EQ (menuTexts (dialogs.menus.back()),
               texts ({ "Ver. " + version, "Manual", "Audio settings", "Add Scribble", "-", "Copy current state",
                                    "Paste current state", "-", "Export...", "Current state", "All presets",
                                    "Import preset(s)" }));
    EXPECT_TRUE (item ("Add Scribble")->isEnabled);
    EXPECT_FALSE (item ("Paste current state")->isEnabled) << "an empty clipboard";

    // Alt is simulated by writing JUCE's shared modifier state before the menu opens. It brings in
    // the two "Reveal" items and the other version text.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    prefs()->set (ZorsResources::showScribblesId, false, 0, true);
    // Plain options drop "Manual" and the whole export and import block, so this second menu
    // checks the effect of Alt and of the options together.
    makeToolbar (ZorsEditor::Options());
    openMenu();
    EXPECT_EQ (menuTexts (dialogs.menus.back()),
               texts ({ "Ver. " + core->getVersionText (true), "Audio settings", "Reveal user data files",
                                    "Reveal application folder", "Add Scribble", "-", "Copy current state",
                                    "Paste current state" }));
    EXPECT_NE (core->getVersionText (true), version);
    EXPECT_FALSE (item ("Add Scribble")->isEnabled) << "notes hidden";

    // Audio settings outside a standalone window does nothing.
    EXPECT_TRUE (choose ("Audio settings"));
    // The choice is accepted but leaves no dialog open.
    EXPECT_EQ (dialogs.numOpen(), 0);
}

TEST_F (ToolbarMainMenu, VersionScribbleAndRevealItems)
{
    makeToolbar();
    openMenu();
    // The item shows the short version text, while choosing it copies the text that the menu shows
    // only with Alt held.
    ASSERT_TRUE (choose ("Ver. " + core->getVersionText (false)));
    EXPECT_EQ (dialogs.clipboard, "Zor TVX " + core->getVersionText (true));
    EXPECT_EQ (dialogs.messageTexts(),
               juce::StringArray ("Copied to the clipboard: Version information has been copied to the clipboard"));

    // The odd sizes pin down the rounding. The centre is 100 + 301 / 2 = 250.5 across and 40 + 201
    // / 2 = 140.5 down, and the new note must land at 250, 140.
    editor->contentArea = { 100, 40, 301, 201 };
    // Counted beforehand, so the test holds for whatever notes the setup starts with; the new one
    // is then taken from the end of the id list.
    const int notes = setup().getScribbleIds().size();
    openMenu();
    ASSERT_TRUE (choose ("Add Scribble"));
    ASSERT_EQ (setup().getScribbleIds().size(), notes + 1);
    const auto* note = setup().getScribble (setup().getScribbleIds().getLast());
    EXPECT_EQ (note->text, "New scribble");
    EXPECT_EQ (juce::Point<int> (note->x, note->y), juce::Point<int> (250, 140));
    EXPECT_FLOAT_EQ (note->height, 29.5f);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    openMenu();
    ASSERT_TRUE (choose ("Reveal user data files"));
    EXPECT_FALSE (choose ("Reveal application folder")) << "a menu answers once";
    openMenu();
    ASSERT_TRUE (choose ("Reveal application folder"));
    // Both folders went through the dialogs object in the order chosen, which is why the checks
    // below can go by index.
    ASSERT_EQ (dialogs.opened.size(), 2u);
    EXPECT_EQ (dialogs.opened[0], vq::PluginResources::getInstance()->getUserDataFolder());
    EXPECT_EQ (dialogs.opened[1], juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory());
}

TEST_F (ToolbarMainMenu, CopyThenPasteRestoresTheState)
{
    makeToolbar();
    // The copied value, 0.77, differs from the 0.11 set afterwards, so the parameter alone tells
    // whether a paste took place.
    setParameter ("mid_level", 0.77f);
    openMenu();
    ASSERT_TRUE (choose ("Copy current state"));
    EXPECT_TRUE (dialogs.clipboard.startsWith ("<?xml"));

    setParameter ("mid_level", 0.11f);
    openMenu();
    ASSERT_TRUE (item ("Paste current state")->isEnabled);

    // The item pastes what the clipboard held when the menu opened; a modified state asks.
    const auto copied = dialogs.clipboard;
    // The clipboard changes while the menu is open. The question still appears, so the text read
    // at opening is the one in use; the answer No then leaves 0.11 in place.
    dialogs.clipboard = "changed since";
    dialogs.answers = { false };
    ASSERT_TRUE (choose ("Paste current state"));
    EXPECT_EQ (dialogs.questionTexts(),
               juce::StringArray ("Unsaved changes: Pasting a new state will discard unsaved changes. Continue?"));
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.11f);
    // The copied text has to be back before the menu opens, or the item would be greyed. It is
    // replaced again straight after, so 0.77 can only come from what the opening read.
    dialogs.clipboard = copied;
    openMenu();
    dialogs.clipboard = "changed since";
    dialogs.answers = { true };
    ASSERT_TRUE (choose ("Paste current state"));
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.77f);

    // What is no state of this effect leaves the item greyed.
    juce::MemoryBlock content;
    core->saveStateToMemoryBlock (content, vq::PluginSetup::presetContent);
    // A preset file's XML is well formed and comes from this same product, yet it is a preset and
    // not a bare state, so pasting must refuse it.
    vq::PresetManager::PresetRecord record { "p", 0, content, manager()->getProductName() };
    const auto presetText = vq::PresetManager::writePresetXml (record, true)->toString();
    // The same state under another effect's identifier. Had the replacement found nothing, this
    // text would equal the copied one and the loop below would fail on an enabled item.
    auto foreign = copied.replace ("WQ_ZOR_TVX", "WQ_OTHER");
    auto withDtd = copied.replace ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"e\">]>");

    // Text beside an element with children cannot be written as binary XML.
    const auto mixed = copied.replace ("<effect", "words<effect");
    // Proves that the replacement changed something, so that the loop really tests mixed content.
    ASSERT_NE (mixed, copied);

    for (const auto& text : { juce::String(), juce::String ("plain words"), presetText, foreign, withDtd, mixed })
    {
        // Whether the item is enabled is settled at opening, so each text needs a menu of its own.
        dialogs.clipboard = text;
        openMenu();
        EXPECT_FALSE (item ("Paste current state")->isEnabled) << text.substring (0, 80);
    }

    dialogs.clipboard = copied.replace ("<effect", "<EFFECT").replace ("</effect>", "</EFFECT>");
    openMenu();
    EXPECT_TRUE (item ("Paste current state")->isEnabled) << "the effect element in any case";
}

TEST_F (ToolbarMainMenu, ExportThenImportRoundTripsAPresetOnDisk)
{
    useBank ({ "Warm" });
    makeToolbar();
    const auto out = folder ("export");
    prefs()->set (ZorsResources::importExportDirectoryId, out.getFullPathName(), 0, true);

    // With no source name the proposed file is called "Untitled", and the parameter change below
    // adds the mark, which together give "Untitled (modified).qvp".
    core->setPresetSource ({}, {}, {}, true);
    setParameter ("mid_level", 0.66f);
    ASSERT_TRUE (core->isStateDirty());

    const auto file = out.getChildFile ("Round trip.qvp");
    // The outer list holds one entry for a chooser, the inner one the files picked in it. The
    // import of two files further down uses one entry with two files.
    dialogs.chosenFiles = { { file } };
    openMenu();
    ASSERT_TRUE (choose ("Current state"));
    ASSERT_EQ (dialogs.fileRequests.size(), 1u);
    EXPECT_EQ (dialogs.fileRequests[0].title, "Choose destination file");
    EXPECT_EQ (dialogs.fileRequests[0].initialFile, out.getChildFile ("Untitled (modified).qvp"));
    EXPECT_EQ (dialogs.fileRequests[0].filters, "*.qvp");
    ASSERT_TRUE (file.existsAsFile());
    // What is remembered is the folder of the file picked, not the file itself.
    EXPECT_EQ (prefs()->get (ZorsResources::importExportDirectoryId).toString(), out.getFullPathName());

    // Import appends it under the file's name; its content is the exported state.
    setParameter ("mid_level", 0.2f);
    dialogs.chosenFiles = { { file } };
    openMenu();
    ASSERT_TRUE (choose ("Import preset(s)"));
    EXPECT_EQ (dialogs.fileRequests.back().title, "Choose preset files to import");
    // "Warm" keeps slot 0 and the import takes slot 1, named after the file although the exported
    // state had no name.
    ASSERT_EQ (manager()->getNumPresetsInBank (0), 2);
    EXPECT_EQ (manager()->getPresetName (0, 1), "Round trip");
    ASSERT_TRUE (core->loadPreset (*manager(), 0, 1).wasOk());
    EXPECT_FLOAT_EQ (parameter ("mid_level"), 0.66f);

    // A second file of that name asks to replace; a file without a preset is reported.
    const auto second = folder ("export2").getChildFile ("Round trip.qvp");
    // The copy sits in another folder under the same file name, and that name alone causes the
    // clash with the preset in slot 1.
    ASSERT_TRUE (file.copyFileTo (second));
    const auto junk = out.getChildFile ("junk.qvp");
    ASSERT_TRUE (junk.replaceWithText ("<nothing/>"));
    dialogs.chosenFiles = { { second, junk } };
    dialogs.answers = { true };
    openMenu();
    ASSERT_TRUE (choose ("Import preset(s)"));
    EXPECT_EQ (dialogs.questionTexts().joinIntoString ("|"), "Import preset: Replace existing preset \"Round trip\"");
    // Still two: the first file replaced "Round trip" in its slot and the second added nothing.
    // One bad file doesn't stop the others in the same import.
    EXPECT_EQ (manager()->getNumPresetsInBank (0), 2);
    ASSERT_EQ (dialogs.messageTexts().size(), 1);
    EXPECT_TRUE (dialogs.messageTexts()[0].startsWith ("Import error: Not everything was imported:\n\"junk.qvp\""))
        << dialogs.messageTexts()[0];
}

TEST_F (ToolbarMainMenu, ExportAsksBeforeOverwritingAndReportsFailedWrites)
{
    useBank ({ "Warm", "Bright", "A/B: test" });
    makeToolbar();
    const auto out = folder ("overwrite");
    const auto existing = out.getChildFile ("Warm.qvp");
    // A recognisable text instead of a preset, so that reading it back shows whether the file was
    // touched.
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    // Current state: the chooser does not ask, so the bar does.
    ASSERT_TRUE (core->loadPreset (*manager(), 0, 0).wasOk());
    dialogs.chosenFiles = { { existing } };
    dialogs.answers = { false };
    openMenu();
    ASSERT_TRUE (choose ("Current state"));
    EXPECT_EQ (dialogs.questionTexts(), juce::StringArray ("Export preset: File \"Warm.qvp\" exists.\nOverwrite?"));
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    // All presets: one question per existing file; No keeps it. Illegal characters go.
    dialogs.asked.clear();
    // A folder is picked this time. Of the three target files only "Warm.qvp" exists, so one
    // question is expected, and the answer No skips that file while the other two are written.
    dialogs.chosenFiles = { { out } };
    dialogs.answers = { false };
    openMenu();
    ASSERT_TRUE (choose ("All presets"));
    EXPECT_EQ (dialogs.fileRequests.back().title, "Choose destination directory");
    EXPECT_EQ (dialogs.questionTexts(), juce::StringArray ("Export preset: File \"Warm.qvp\" exists.\nOverwrite?"));
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_TRUE (out.getChildFile ("Bright.qvp").existsAsFile());
    EXPECT_TRUE (out.getChildFile (juce::File::createLegalFileName ("A/B: test.qvp")).existsAsFile());
    EXPECT_FALSE (juce::File::createLegalFileName ("A/B: test.qvp").containsAnyOf ("/:"));
    EXPECT_TRUE (dialogs.messageTexts().isEmpty());

    // A modified preset is saved first when asked; Cancel stops before the chooser.
    setParameter ("mid_level", 0.83f);
    dialogs.asked.clear();
    // The number of choosers so far. It must be the same after Cancel, which shows that the
    // question came before any chooser.
    const auto requests = dialogs.fileRequests.size();
    dialogs.answers = { false };
    openMenu();
    ASSERT_TRUE (choose ("All presets"));
    EXPECT_EQ (dialogs.questionTexts(), juce::StringArray ("Export all presets: Pending changes must be saved. Proceed?"));
    EXPECT_EQ (dialogs.asked.back().okText, "Yes, save then export");
    EXPECT_EQ (dialogs.asked.back().cancelText, "Cancel");
    EXPECT_EQ (dialogs.fileRequests.size(), requests);
    EXPECT_TRUE (core->isStateDirty());

    // Writes that fail are reported, as root too (a read-only folder stops no one there).
    // The current state: its destination lies under a regular file, so no file can be made.
    const auto plain = folder ("blocked").getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("not a folder"));
    // Clears the modified mark left by the 0.83 above; with it set, "All presets" would ask about
    // pending changes again.
    core->setStateDirty (false, true);
    dialogs.asked.clear();
    dialogs.chosenFiles = { { plain.getChildFile ("state.qvp") } };
    openMenu();
    ASSERT_TRUE (choose ("Current state"));
    ASSERT_EQ (dialogs.messageTexts().size(), 1);
    EXPECT_TRUE (dialogs.messageTexts()[0].startsWith ("Export error: Unable to write")) << dialogs.messageTexts()[0];
    EXPECT_EQ (plain.loadFileAsString(), "not a folder");

    // All presets: a folder whose files cannot grow past the process's file size limit. The
    // folder is already the remembered one, so nothing else is written meanwhile.
    const auto full = folder ("full");
    prefs()->set (ZorsResources::importExportDirectoryId, full.getFullPathName(), 0, true);
    dialogs.chosenFiles = { { full } };
    openMenu();
    {
        // The limit covers the choice alone and ends with this block. An XML declaration of 38
        // characters is already longer than 16 bytes, so no preset file can be completed.
        const FileSizeLimit limit (16);

        if (! limit.isSet())
            GTEST_SKIP() << "the file size limit cannot be lowered here: " << limit.problem();

        ASSERT_TRUE (choose ("All presets"));
    }
    // The list wasn't cleared after the blocked export of the current state, so that message is
    // still at index 0 and the one about all presets is at index 1.
    const auto messages = dialogs.messageTexts();
    ASSERT_EQ (messages.size(), 2);
    EXPECT_TRUE (messages[1].startsWith ("Export error: These presets could not be written")) << messages[1];
    EXPECT_TRUE (messages[1].contains ("\"Warm\"") && messages[1].contains ("\"Bright\"")) << messages[1];
    // A file that failed partway is removed again, so a folder never keeps a truncated preset
    // under a usable name.
    EXPECT_EQ (full.findChildFiles (juce::File::findFiles, false, "*.qvp").size(), 0) << "nothing half written is left";
}

TEST_F (ToolbarMainMenu, ExportAllRemovesWhatAKilledExportLeftAndLeavesNoTemporary)
{
    useBank ({ "Warm", "Bright" });
    makeToolbar();
    const auto out = folder ("killed-export");
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    // Leaves a preset cut off in the middle of its name attribute. The time is set after the text,
    // because writing the file would otherwise move it to now.
    auto leave = [&] (const juce::String& name, juce::Time modified)
    {
        const auto file = out.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<preset name=\"Wa"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };

    // Half-written files of an export killed an hour ago, one of another process writing now,
    // and a file of the user's that only looks like a temporary.
    const auto killed = leave ("Warm_temp5e2f01ab.qvp", anHourAgo);
    const auto killedHidden = leave (".Bright_temp9c.qvp", anHourAgo);
    // Named like the two above but just modified. Its age is the only sign that someone may still
    // be writing it, so it has to survive.
    const auto beingWritten = leave (".Warm_temp77aa.qvp", juce::Time::getCurrentTime());
    // As old as the killed files, but "_temp" is followed by " copy" and not by hexadecimal
    // digits, so its age must not be enough to delete it.
    const auto usersOwn = leave ("Warm_temp copy.qvp", anHourAgo);

    dialogs.chosenFiles = { { out } };
    openMenu();
    ASSERT_TRUE (choose ("All presets"));
    EXPECT_TRUE (dialogs.messageTexts().isEmpty()) << dialogs.messageTexts().joinIntoString ("\n");

    EXPECT_FALSE (killed.exists());
    EXPECT_FALSE (killedHidden.exists());
    EXPECT_TRUE (beingWritten.exists());
    EXPECT_TRUE (usersOwn.exists());

    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (out, false, "*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());
    // Directory order isn't fixed, so the names are sorted with case respected: the leading dot
    // comes first, and "Warm.qvp" precedes "Warm_temp copy.qvp" because '.' sorts before '_'.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".Warm_temp77aa.qvp", "Bright.qvp", "Warm.qvp", "Warm_temp copy.qvp" }));

    // The exported files are whole presets.
    for (const auto* name : { "Warm", "Bright" })
    {
        juce::String problem;
        // Reading the files back through the manager shows that they are complete, which their
        // mere existence would not. On failure the record is empty and problem says why.
        const auto record = manager()->readPresetFile (out.getChildFile (juce::String (name) + ".qvp"), problem);
        ASSERT_TRUE (record.has_value()) << name << ": " << problem;
        EXPECT_EQ (record->name, name);
    }
}

TEST_F (ToolbarMainMenu, ManualOpensThroughXdgOpenWithOneArgument)
{
    const auto manual = juce::File (ZOR_BINARY_DIR).getChildFile ("share/Quenvale/Zor TVX/Quenvale Zors - User Manual.pdf");

    if (! manual.existsAsFile())
        GTEST_SKIP() << "the manual was not built (groff missing)";

    EXPECT_TRUE (manual.loadFileAsString().startsWith ("%PDF-"));

    // A stand-in xdg-open that writes its arguments, one a line, and exits with a set status.
    const auto bin = folder ("bin");
    // The helper appends to this file, so its presence shows that the helper ran and its lines
    // show how the path was split into arguments.
    const auto record = bin.getChildFile ("arguments.txt");
    const auto helper = bin.getChildFile ("xdg-open");
    // Written with plain line feeds and no byte order mark: the system must find "#!" in the first
    // two bytes, and a carriage return would become part of the interpreter's name.
    ASSERT_TRUE (helper.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + record.getFullPathName()
                                         + "\"; done\nexit ${STAND_IN_STATUS:-0}\n",
                                         false, false, "\n"));
    ASSERT_TRUE (helper.setExecutePermission (true));
    // Copied into a String at once, since the setenv below may invalidate the pointer getenv
    // returned.
    const juce::String oldPath (std::getenv ("PATH"));
    // The helper's folder goes in front, so its xdg-open is found before an installed one.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    dialogs.useRealDesktop = true;
    makeToolbar (productOptions().withManualFile (manual));
    openMenu();
    ASSERT_TRUE (choose ("Manual"));
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return record.existsAsFile(); }));
    // The file exists as soon as the helper writes its first argument. The extra wait gives
    // further arguments, or a late error message, time to show up before the exact comparison.
    zor::test::pumpMessagesFor (200);
    EXPECT_EQ (record.loadFileAsString(), manual.getFullPathName() + "\n");
    EXPECT_TRUE (dialogs.messageTexts().isEmpty());

    // A path with a quote and a command substitution is one argument and runs nothing.
    const auto odd = bin.getChildFile ("it's $(touch pwned) `touch pwned2`.pdf");
    ASSERT_TRUE (manual.copyFileTo (odd));
    // The helper appends and the wait below looks for the file's existence, so the earlier record
    // has to go first.
    record.deleteFile();
    makeToolbar (productOptions().withManualFile (odd));
    openMenu();
    ASSERT_TRUE (choose ("Manual"));
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return record.existsAsFile(); }));
    zor::test::pumpMessagesFor (200);
    EXPECT_EQ (record.loadFileAsString(), odd.getFullPathName() + "\n");
    // A shell that expanded the name would have run touch in the working directory the helper
    // inherits, and left these files there.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());

    // When nothing can open it the user is told.
    setenv ("STAND_IN_STATUS", "3", 1);
    openMenu();
    ASSERT_TRUE (choose ("Manual"));
    // Waits for the message and not for the record, which is still there from the previous run.
    // The helper's exit status of 3 is what has to lead to the message.
    ASSERT_TRUE (zor::test::pumpMessagesUntil ([&] { return ! dialogs.messageTexts().isEmpty(); }));
    EXPECT_TRUE (dialogs.messageTexts()[0].startsWith ("Unable to open: No application could open")) << dialogs.messageTexts()[0];
    unsetenv ("STAND_IN_STATUS");

    // And when there is no xdg-open at all.
    dialogs.asked.clear();
    // This folder is never created, so the search path holds no program at all. The messages were
    // cleared just before, or the wait below would end at once on the previous one.
    setenv ("PATH", bin.getChildFile ("empty").getFullPathName().toRawUTF8(), 1);
    openMenu();
    ASSERT_TRUE (choose ("Manual"));
    // EXPECT and not ASSERT, because a failed ASSERT would return before the search path is put
    // back.
    EXPECT_TRUE (zor::test::pumpMessagesUntil ([&] { return ! dialogs.messageTexts().isEmpty(); }));
    setenv ("PATH", oldPath.toRawUTF8(), 1);
}

namespace
{
    /** The editor base with a preferences window, as the product panel has one. */
    class EditorWithPreferences : public zor::test::TestEditor
    {
    public:
        using TestEditor::TestEditor;
        // Supplying a window is what brings the "Preferences" item into the menu; the lists
        // expected for the fixture's own editor have none.
        PreferencesWindow* getPreferencesWindow() override { return &window; }
        PreferencesWindow window;
    };
}

TEST_F (ToolbarMainMenu, PreferencesItemTogglesTheWindowAndIsTickedWhileShown)
{
    // A separate editor and bar, apart from the fixture's. The editor is declared first so that it
    // outlives the bar built on it.
    EditorWithPreferences withWindow (core.get(), productOptions());
    ZorsToolbar bar (withWindow);
    bar.setBounds (0, 0, 800, 40);

    // Calls the button's handler directly on this bar. The menu still arrives in dialogs.menus, so
    // item() and choose() work as usual.
    dynamic_cast<juce::Button*> (bar.findChild ("burger menu"))->onClick();
    ASSERT_NE (item ("Preferences"), nullptr);
    EXPECT_FALSE (item ("Preferences")->isTicked);
    ASSERT_TRUE (choose ("Preferences"));
    EXPECT_TRUE (withWindow.window.isVisible());

    // The tick is set when the menu is built, so the window's new state shows only after opening
    // again.
    dynamic_cast<juce::Button*> (bar.findChild ("burger menu"))->onClick();
    EXPECT_TRUE (item ("Preferences")->isTicked);
    ASSERT_TRUE (choose ("Preferences"));
    EXPECT_FALSE (withWindow.window.isVisible());
}
