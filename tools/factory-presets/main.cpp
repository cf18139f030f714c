// Builds "factory-presets.db" from the readable preset list in presets.xml.
//
// Every preset is made the way the product makes one: a fresh product Setup, its parameters
// set from the list, its setup document stored as the preset content through the preset
// manager, into bank 0 of a freshly created and migrated database. The same input gives the
// same file, byte for byte.
//
//     zor_factory_presets --source presets.xml --output factory-presets.db

#include "framework/base/TextUtilities.h"
#include "framework/base/OutsideXml.h"
#include "framework/model/PluginCatalog.h"
#include "plugin-core/PluginResources.h"
#include "presets/PresetManager.h"
#include "product/Catalog.h"
#include "product/Setup.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    /** Just enough of the process-wide resources for setups: the product's catalogue and a
        preferences set, in a scratch folder; no skin, no installation record. */
    class ToolResources : public vq::PluginResources
    {
    public:
        explicit ToolResources (const juce::File& scratch)
            : vq::PluginResources (makeSettings (scratch))
        {
        }

    protected:
        vq::PluginCatalog* createCatalog() override { return new Catalog(); }

    private:
        static Settings makeSettings (const juce::File& scratch)
        {
            Settings s;
            s.baseFolder = scratch;
            s.checkInstallation = false;
            return s;
        }
    };

    /** A fresh folder for the resources' files, removed with everything in it. */
    struct ScratchFolder
    {
        ScratchFolder() { folder.createDirectory(); }
        ~ScratchFolder() { folder.deleteRecursively(); }

        const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("zor-factory-presets", {}, false) };
    };

    int fail (const juce::String& message)
    {
        std::fprintf (stderr, "zor_factory_presets: %s\n", message.toRawUTF8());
        return 1;
    }

    /** Sets one parameter from a `set` element: value="<plain>" or, for lists, entry="<text>". */
    juce::Result applySetting (Setup& setup, const juce::XmlElement& item)
    {
        const auto id = item.getStringAttribute ("id");
        auto* parameter = setup.getParameter (id);

        if (parameter == nullptr)
            return juce::Result::fail ("unknown parameter \"" + id + "\"");

        if (item.hasAttribute ("entry"))
        {
            const auto text = item.getStringAttribute ("entry");

            for (int i = 0; i < parameter->getNumValues(); ++i)
            {
                juce::String entry;
                parameter->getValueTextFor (i, entry);

                if (entry == text)
                {
                    parameter->setIntValue (i);
                    return juce::Result::ok();
                }
            }

            return juce::Result::fail ("\"" + id + "\" has no entry \"" + text + "\"");
        }

        if (! item.hasAttribute ("value"))
            return juce::Result::fail ("\"" + id + "\" needs a value or an entry");

        const auto text = item.getStringAttribute ("value").trim();
        const float plain = text.getFloatValue();

        if (! text.containsOnly ("0123456789.-+") || ! std::isfinite (plain))
            return juce::Result::fail ("\"" + id + "\" has no number: \"" + text + "\"");

        parameter->setValue (plain);

        if (std::abs (parameter->getValue() - plain) > 1.0e-4f)
            return juce::Result::fail ("\"" + id + "\" cannot be " + text);

        return juce::Result::ok();
    }

    juce::Result buildDatabase (const juce::XmlElement& list, const juce::File& output)
    {
        if (! vq::PresetManager::createDatabase (output))
            return juce::Result::fail ("cannot create " + output.getFullPathName());

        vq::PresetManager manager ("Zor TVX", 0, output);

        if (! manager.open (true, false))
            return juce::Result::fail ("cannot open " + output.getFullPathName() + ": " + manager.getLastError());

        const auto bankName = list.getStringAttribute ("bank", "Factory");

        if (! manager.insertEmptyBank (0, bankName, {}, false))
            return juce::Result::fail ("cannot add the bank: " + manager.getLastError());

        int count = 0;
        juce::StringArray names;

        for (const auto* item : list.getChildIterator())
        {
            if (item->getTagName() != "preset")
                continue;

            const auto name = item->getStringAttribute ("name").trim();

            if (name.isEmpty() || names.contains (name))
                return juce::Result::fail ("preset " + juce::String (count + 1) + " needs a name of its own");

            names.add (name);
            Setup setup;

            for (const auto* setting : item->getChildIterator())
            {
                if (setting->getTagName() != "set")
                    continue;

                const auto applied = applySetting (setup, *setting);

                if (applied.failed())
                    return juce::Result::fail ("\"" + name + "\": " + applied.getErrorMessage());
            }

            // The preset content is the setup document in JUCE binary XML, as the core stores it.
            std::unique_ptr<juce::XmlElement> document (setup.saveState());
            juce::MemoryBlock content;
            juce::AudioProcessor::copyXmlToBinary (*document, content);

            if (! manager.insertPreset (0, count, name, 0, &content, true, false))
                return juce::Result::fail ("cannot store \"" + name + "\": " + manager.getLastError());

            ++count;
        }

        if (count == 0)
            return juce::Result::fail ("the list holds no preset");

        manager.close();
        return juce::Result::ok();
    }
}

int main (int argc, char* argv[])
{
    juce::File source, output;
    const char* const usage = "usage: zor_factory_presets --source presets.xml --output factory-presets.db";

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--help" || juce::String (argv[i]) == "-h")
        {
            std::printf ("%s\n\nBuilds the factory preset database from the readable preset list, through the\n"
                         "product's own setup and preset manager. The same list gives the same file byte for byte.\n",
                         usage);
            return 0;
        }
    }

    if ((argc - 1) % 2 != 0)
        return fail ("unknown option or missing value: " + juce::String::fromUTF8 (argv[argc - 1]) + "\n" + usage);

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        const auto value = juce::File::getCurrentWorkingDirectory().getChildFile (vq::textFromOutsideUtf8 (argv[i + 1]));

        if (option == "--source")
            source = value;
        else if (option == "--output")
            output = value;
        else
            return fail ("unknown option " + option + "\n" + usage);
    }

    if (source == juce::File() || output == juce::File())
        return fail (usage);

    juce::String problem;
    auto list = vq::parseOutsideXmlFile (source, problem);

    if (list == nullptr || list->getTagName() != "factory-presets")
        return fail (source.getFullPathName() + " is no factory-presets list" + (problem.isNotEmpty() ? " (" + problem + ")" : juce::String()));

    juce::ScopedJuceInitialiser_GUI juce;
    ScratchFolder scratch;
    setenv (vq::PluginResources::sharedDataEnvironmentVariable, scratch.folder.getFullPathName().toRawUTF8(), 1);

    auto resources = std::make_unique<ToolResources> (scratch.folder);

    if (! resources->initialise())
        return fail ("cannot set up: " + vq::PluginResources::getInitialisationError());

    // Built beside the target and moved over it when complete, so a failed run leaves the
    // previous file alone.
    const juce::TemporaryFile temporary (output);
    const auto result = buildDatabase (*list, temporary.getFile());
    resources.reset();

    if (result.failed())
        return fail (result.getErrorMessage());

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot write " + output.getFullPathName());

    return 0;
}
