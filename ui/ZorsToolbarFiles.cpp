// The main menu's preset files: exporting the current state or every preset as ".qvp" files,
// and importing such files into the first bank of the user database.

#include "ui/ZorsToolbarMenus.h"

#include "ui/ZorsToolbar.h"
#include "widgets/UserDialogs.h"

#include "framework/base/FolderUtilities.h"
#include "framework/base/WholeFileCopy.h"

namespace
{
    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    /** Up to a few lines of a list, then how many more there were. */
    juce::String listOf (const juce::StringArray& lines)
    {
        constexpr int shown = 8;
        juce::StringArray head;

        for (int i = 0; i < juce::jmin (shown, lines.size()); ++i)
            head.add (lines[i]);

        if (lines.size() > shown)
            head.add ("(and " + juce::String (lines.size() - shown) + " more)");

        return head.joinIntoString ("\n");
    }
}

//==============================================================================
void ZorsToolbarMenus::exportCurrentState_()
{
    auto name = sourcePresetName_();

    if (name.isEmpty())
        name = "Untitled";

    if (core_().isStateDirty())
        name << " (modified)";

    vq::UserDialogs::FileRequest request;
    request.title = "Choose destination file";
    request.initialFile = importExportFolder_().getChildFile (juce::File::createLegalFileName (name) + ".qvp");
    request.filters = "*.qvp";
    // Overwriting is asked below: not every chooser of the desktop asks by itself.
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

    dialogs.keep (vq::UserDialogs::get().chooseFiles (request, [this] (const juce::Array<juce::File>& chosen)
    {
        if (chosen.isEmpty() || chosen.getFirst() == juce::File())
            return;

        const auto file = chosen.getFirst();
        rememberImportExportFolder_ (file.getParentDirectory());

        if (! file.exists())
            return writeCurrentStateTo_ (file);

        askConfirmation_ ("Export preset", "File " + quoted (file.getFileName()) + " exists.\nOverwrite?", "Yes", "No",
                          [this, file] (bool yes)
                          {
                              if (yes)
                                  writeCurrentStateTo_ (file);
                          });
    }));
}

void ZorsToolbarMenus::writeCurrentStateTo_ (const juce::File& file)
{
    vq::PresetManager::PresetRecord record;
    record.name = file.getFileNameWithoutExtension();
    record.flag = 0;
    core_().saveStateToMemoryBlock (record.content, vq::PluginSetup::presetContent);
    record.productName = presetManager != nullptr ? presetManager->getProductName() : juce::String();

    const auto element = vq::PresetManager::writePresetXml (record, false);

    // The old file stays whole when writing fails.
    // Written whole or not at all, through a temporary file of ours beside it; what a killed
    // export of the same file left there goes first.
    vq::removeAbandonedTemporaryFiles (file.getParentDirectory(), { file.getFileName() });

    if (element == nullptr || file.isDirectory() || ! vq::writeXmlFileWhole (*element, file))
        showMessage_ ("Export error", "Unable to write " + quoted (file.getFullPathName()) + ": nothing was exported.", "OK");
}

//==============================================================================
void ZorsToolbarMenus::exportAllPresets_()
{
    if (sourcePresetId_().isNotEmpty() && core_().isStateDirty())
    {
        // Exporting the old content after the user asked to save first would be wrong: the
        // folder is asked for only once the preset has been saved.
        askConfirmation_ ("Export all presets", "Pending changes must be saved. Proceed?", "Yes, save then export", "Cancel",
                          [this] (bool yes)
                          {
                              if (yes)
                                  bar.performPresetSave_ ([this] { chooseExportFolder_(); });
                          });
        return;
    }

    chooseExportFolder_();
}

void ZorsToolbarMenus::chooseExportFolder_()
{
    vq::UserDialogs::FileRequest request;
    request.title = "Choose destination directory";
    request.initialFile = importExportFolder_();
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    dialogs.keep (vq::UserDialogs::get().chooseFiles (request, [this] (const juce::Array<juce::File>& chosen)
    {
        if (chosen.isEmpty() || ! chosen.getFirst().isDirectory())
            return;

        rememberImportExportFolder_ (chosen.getFirst());
        exportAllPresetsTo_ (chosen.getFirst());
    }));
}

struct ZorsToolbarMenus::ExportJob
{
    struct Preset
    {
        juce::String name;
        std::unique_ptr<juce::XmlElement> element;
    };

    juce::File folder;
    std::vector<Preset> presets;
    size_t next = 0;
    juce::StringArray failed;

    /** Writes the next preset into its file and moves on. */
    void writeNext()
    {
        auto& preset = presets[next++];
        const auto file = folder.getChildFile (juce::File::createLegalFileName (preset.name + ".qvp"));

        if (preset.element == nullptr || file.isDirectory() || ! vq::writeXmlFileWhole (*preset.element, file))
            failed.add (quoted (preset.name));
    }
};

void ZorsToolbarMenus::exportAllPresetsTo_ (const juce::File& folder)
{
    if (presetManager == nullptr)
        return;

    // What is exported is what the banks held when the folder was chosen, whatever changes
    // while a question waits.
    auto job = std::make_shared<ExportJob>();
    job->folder = folder;

    for (int bank = 0; bank < presetManager->getNumBanks(); ++bank)
        for (int slot = 0; slot < presetManager->getNumPresetsInBank (bank); ++slot)
            if (! presetManager->isPresetEmpty (bank, slot))
                job->presets.push_back ({ presetManager->getPresetName (bank, slot),
                                          std::unique_ptr<juce::XmlElement> (presetManager->createPresetXml (bank, slot, false)) });

    // Each file is written whole or not at all; what a killed export left here goes first.
    juce::StringArray fileNames;

    for (const auto& preset : job->presets)
        fileNames.addIfNotAlreadyThere (juce::File::createLegalFileName (preset.name + ".qvp"));

    vq::removeAbandonedTemporaryFiles (folder, fileNames);
    exportNext_ (std::move (job));
}

void ZorsToolbarMenus::exportNext_ (std::shared_ptr<ExportJob> job)
{
    while (job->next < job->presets.size())
    {
        const auto& preset = job->presets[job->next];
        const auto file = job->folder.getChildFile (juce::File::createLegalFileName (preset.name + ".qvp"));

        if (! file.exists())
        {
            job->writeNext();
            continue;
        }

        askConfirmation_ ("Export preset", "File " + quoted (file.getFileName()) + " exists.\nOverwrite?", "Yes", "No",
                          [this, job] (bool yes)
                          {
                              if (yes)
                                  job->writeNext();
                              else
                                  ++job->next;

                              exportNext_ (job);
                          });
        return;
    }

    if (! job->failed.isEmpty())
        showMessage_ ("Export error",
                      "These presets could not be written into " + quoted (job->folder.getFullPathName()) + ":\n"
                          + listOf (job->failed),
                      "OK");
}

//==============================================================================
void ZorsToolbarMenus::importPresets_()
{
    vq::UserDialogs::FileRequest request;
    request.title = "Choose preset files to import";
    request.initialFile = importExportFolder_();
    request.filters = "*.qvp";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::canSelectMultipleItems;

    dialogs.keep (vq::UserDialogs::get().chooseFiles (request, [this] (const juce::Array<juce::File>& chosen)
    {
        if (chosen.isEmpty())
            return;

        rememberImportExportFolder_ (chosen.getFirst().getParentDirectory());
        importPresetFiles_ (chosen);
    }));
}

struct ZorsToolbarMenus::ImportJob
{
    juce::Array<juce::File> files;
    int next = 0;
    juce::StringArray problems;
};

void ZorsToolbarMenus::importPresetFiles_ (const juce::Array<juce::File>& files)
{
    if (presetManager == nullptr)
        return;

    auto job = std::make_shared<ImportJob>();
    job->files = files;
    importNext_ (std::move (job));
}

void ZorsToolbarMenus::importNext_ (std::shared_ptr<ImportJob> job)
{
    while (presetManager != nullptr && job->next < job->files.size())
    {
        const auto file = job->files[job->next++];
        juce::String problem;
        auto record = presetManager->readPresetFile (file, problem);

        if (! record.has_value())
        {
            job->problems.add (problem);
            continue;
        }

        const auto store = [this, job] (const vq::PresetManager::PresetRecord& preset)
        {
            // Each store rebuilds the name map, so a later file of the same name meets the
            // question. The slot is looked up when storing: the bank may have changed while
            // the question waited.
            const int existing = findInNameMap_ (preset.name);
            const bool stored = existing >= 0 ? presetManager->storePresetRecord (false, 0, existing, preset, true)
                                              : presetManager->storePresetRecord (true, 0, -1, preset, true);

            if (! stored)
                job->problems.add (quoted (preset.name) + " could not be stored. " + databaseProblem_());
        };

        if (findInNameMap_ (record->name) < 0)
        {
            store (*record);
            continue;
        }

        const auto question = "Replace existing preset " + quoted (record->name);
        askConfirmation_ ("Import preset", question, "Yes", "No",
                          [this, job, store, preset = std::move (*record)] (bool yes)
                          {
                              if (yes && presetManager != nullptr)
                                  store (preset);

                              importNext_ (job);
                          });
        return;
    }

    if (! job->problems.isEmpty())
        showMessage_ ("Import error", "Not everything was imported:\n" + listOf (job->problems), "OK");
}
