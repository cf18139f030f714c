// The main menu's preset files: exporting the current state or every preset as ".qvp" files,
// and importing such files into the first bank of the user database.

#include "ui/ZorsToolbar.h"
#include "framework/base/FolderUtilities.h"
#include "framework/base/WholeFileCopy.h"
#include "widgets/UserDialogs.h"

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
void ZorsToolbar::exportCurrentState_()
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

    juce::Component::SafePointer<ZorsToolbar> bar (this);
    vq::UserDialogs::get().chooseFiles (request, [bar] (const juce::Array<juce::File>& chosen)
    {
        auto* b = bar.getComponent();

        if (b == nullptr || chosen.isEmpty() || chosen.getFirst() == juce::File())
            return;

        const auto file = chosen.getFirst();
        b->rememberImportExportFolder_ (file.getParentDirectory());

        if (file.exists()
            && ! b->askConfirmation_ ("Export preset", "File " + quoted (file.getFileName()) + " exists.\nOverwrite?", "Yes", "No"))
            return;

        b->writeCurrentStateTo_ (file);
    });
}

void ZorsToolbar::writeCurrentStateTo_ (const juce::File& file)
{
    vq::PresetManager::PresetRecord record;
    record.name = file.getFileNameWithoutExtension();
    record.flag = 0;
    core_().saveStateToMemoryBlock (record.content, vq::PluginSetup::presetContent);
    record.productName = presetManager != nullptr ? presetManager->getProductName() : juce::String();

    const auto element = vq::PresetManager::writePresetXml (record, false);

    // Written whole or not at all, through a temporary file of ours beside it; what a killed
    // export of the same file left there goes first.
    vq::removeAbandonedTemporaryFiles (file.getParentDirectory(), { file.getFileName() });

    if (element == nullptr || file.isDirectory() || ! vq::writeXmlFileWhole (*element, file))
        showMessage_ ("Export error", "Unable to write " + quoted (file.getFullPathName()) + ": nothing was exported.", "OK");
}

//==============================================================================
void ZorsToolbar::exportAllPresets_()
{
    if (sourcePresetId_().isNotEmpty() && core_().isStateDirty())
    {
        if (! askConfirmation_ ("Export all presets", "Pending changes must be saved. Proceed?", "Yes, save then export",
                                "Cancel"))
            return;

        // Exporting the old content after the user asked to save first would be wrong.
        if (! performPresetSave_())
            return;
    }

    vq::UserDialogs::FileRequest request;
    request.title = "Choose destination directory";
    request.initialFile = importExportFolder_();
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    juce::Component::SafePointer<ZorsToolbar> bar (this);
    vq::UserDialogs::get().chooseFiles (request, [bar] (const juce::Array<juce::File>& chosen)
    {
        auto* b = bar.getComponent();

        if (b == nullptr || chosen.isEmpty() || ! chosen.getFirst().isDirectory())
            return;

        b->rememberImportExportFolder_ (chosen.getFirst());
        b->exportAllPresetsTo_ (chosen.getFirst());
    });
}

void ZorsToolbar::exportAllPresetsTo_ (const juce::File& folder)
{
    if (presetManager == nullptr)
        return;

    juce::StringArray failed;
    juce::StringArray fileNames;

    for (int bank = 0; bank < presetManager->getNumBanks(); ++bank)
        for (int slot = 0; slot < presetManager->getNumPresetsInBank (bank); ++slot)
            if (! presetManager->isPresetEmpty (bank, slot))
                fileNames.addIfNotAlreadyThere (juce::File::createLegalFileName (presetManager->getPresetName (bank, slot) + ".qvp"));

    // Each file is written whole or not at all; what a killed export left here goes first.
    vq::removeAbandonedTemporaryFiles (folder, fileNames);

    for (int bank = 0; bank < presetManager->getNumBanks(); ++bank)
    {
        for (int slot = 0; slot < presetManager->getNumPresetsInBank (bank); ++slot)
        {
            if (presetManager->isPresetEmpty (bank, slot))
                continue;

            const auto name = presetManager->getPresetName (bank, slot);
            const auto file = folder.getChildFile (juce::File::createLegalFileName (name + ".qvp"));

            if (file.exists()
                && ! askConfirmation_ ("Export preset", "File " + quoted (file.getFileName()) + " exists.\nOverwrite?", "Yes",
                                       "No"))
                continue;

            std::unique_ptr<juce::XmlElement> element (presetManager->createPresetXml (bank, slot, false));

            if (element == nullptr || file.isDirectory() || ! vq::writeXmlFileWhole (*element, file))
                failed.add (quoted (name));
        }
    }

    if (! failed.isEmpty())
        showMessage_ ("Export error",
                      "These presets could not be written into " + quoted (folder.getFullPathName()) + ":\n" + listOf (failed),
                      "OK");
}

//==============================================================================
void ZorsToolbar::importPresets_()
{
    vq::UserDialogs::FileRequest request;
    request.title = "Choose preset files to import";
    request.initialFile = importExportFolder_();
    request.filters = "*.qvp";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::canSelectMultipleItems;

    juce::Component::SafePointer<ZorsToolbar> bar (this);
    vq::UserDialogs::get().chooseFiles (request, [bar] (const juce::Array<juce::File>& chosen)
    {
        auto* b = bar.getComponent();

        if (b == nullptr || chosen.isEmpty())
            return;

        b->rememberImportExportFolder_ (chosen.getFirst().getParentDirectory());
        b->importPresetFiles_ (chosen);
    });
}

void ZorsToolbar::importPresetFiles_ (const juce::Array<juce::File>& files)
{
    if (presetManager == nullptr)
        return;

    juce::StringArray problems;

    for (const auto& file : files)
    {
        juce::String problem;
        const auto record = presetManager->readPresetFile (file, problem);

        if (! record.has_value())
        {
            problems.add (problem);
            continue;
        }

        // Each store rebuilds the name map, so a later file of the same name meets the question.
        const int existing = findInNameMap_ (record->name);
        bool stored = true;

        if (existing >= 0)
        {
            if (! askConfirmation_ ("Import preset", "Replace existing preset " + quoted (record->name), "Yes", "No"))
                continue;

            stored = presetManager->storePresetRecord (false, 0, existing, *record, true);
        }
        else
        {
            stored = presetManager->storePresetRecord (true, 0, -1, *record, true);
        }

        if (! stored)
            problems.add (quoted (record->name) + " could not be stored. " + databaseProblem_());
    }

    if (! problems.isEmpty())
        showMessage_ ("Import error", "Not everything was imported:\n" + listOf (problems), "OK");
}
