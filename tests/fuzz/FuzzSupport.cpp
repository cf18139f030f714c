#include "FuzzSupport.h"

#include "plugin-core/PluginResources.h"
#include "product/Core.h"

#include <cstdlib>
#include <iostream>
#include <memory>

vq::PluginSetup* createPluginSetup();

/** Naming the product's factories makes the linker take them from the product library, which
    it reads before the framework that calls them. */
extern vq::PluginSetup* (*const zorFuzzSetupFactory)();
vq::PluginSetup* (*const zorFuzzSetupFactory)() = &createPluginSetup;

namespace zor::fuzz
{
    namespace
    {
        struct Environment
        {
            Environment()
            {
                // Never the real user's data.
                scratch = juce::File::createTempFile ("zor-fuzz");
                scratch.createDirectory();
                setenv ("XDG_DATA_HOME", scratch.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
                setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);

                if (std::getenv ("ZOR_TVX_SHARED_DATA") == nullptr)
                    std::cerr << "fuzz: ZOR_TVX_SHARED_DATA names no shared data folder; the core may not start" << std::endl;

                gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
                // The first core makes the process's resources, and the last one deletes them.
                theCore = std::make_unique<Core>();
                theCore->markConstructionComplete();
            }

            ~Environment()
            {
                theCore.reset();
                gui.reset();
                scratch.deleteRecursively();
            }

            juce::File scratch;
            std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
            std::unique_ptr<Core> theCore;
        };

        Environment& environment()
        {
            static Environment e;
            return e;
        }
    }

    void initialise() { environment(); }

    Core& core() { return *environment().theCore; }

    juce::File writeScratchFile (const juce::String& name, const uint8_t* data, size_t size)
    {
        const auto file = environment().scratch.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    }

    juce::File userDataFolder()
    {
        return vq::PluginResources::Settings().getUserDataFolder();
    }
}
