#pragma once

// Shared set-up of the fuzz targets: JUCE, a private user data folder, the product's
// resources (from the shared data folder named by ZOR_TVX_SHARED_DATA) and one core, all made
// once per process; and scratch files for the entry points that read files.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

class Core;

namespace zor::fuzz
{
    /** Makes the environment on first use. */
    void initialise();

    /** The product core, made once. */
    Core& core();

    /** A file in the process's private scratch folder, holding exactly these bytes. */
    juce::File writeScratchFile (const juce::String& name, const uint8_t* data, size_t size);

    /** The private user data folder (what "presets.db" and "preferences.xml" live in). */
    juce::File userDataFolder();
}
