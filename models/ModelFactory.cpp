/*
 * Maps numeric model ids to parameter tables and creators, and builds effects on request. Each
 * public lookup goes through one linear search of a constant table. Creation first makes sure that
 * the shared DSP tables exist, whereas the parameter queries need no set-up and create no model.
 * An unknown id is answered with nullptr, 0 or minusInfinityDb, depending on the return type.
 */
#include "models/ModelFactory.h"

#include "models/ParameterTables.h"

#include <memory>
#include <mutex>

// Model headers go here, one line each, as the models are built.
#include "models/ConsoleTape.h"
#include "models/TVXProgramEQ.h"
#include "models/ValveDistortion.h"
#include "models/ZorHalvoric.h"
#include "models/ZorTrenzaDSP.h"
#include "models/FetCompressor.h"
#include "models/VcaBusCompressor.h"
#include "models/VariMuCompressor.h"
#include "models/OpticalLeveler.h"
#include "models/SteppedBroadcastEQ.h"
#include "models/ConsolePreampEQ.h"
#include "models/FourBandConsoleEQ.h"
#include "models/ZorVocalProcessor.h"
#include "models/MultiHeadDrumEcho.h"
#include "models/StereoTappedDelay.h"

#include "dsp/DesignCorrection.h"
#include "dsp/SampleBlock.h"

namespace
{
    // Gives each model type the same plain function signature, so that the table can hold its
    // address. After release the caller owns the object.
    template <typename Model>
    TEffect* makeModel()
    {
        auto model = std::make_unique<Model>();  // a throwing constructor releases the memory
        return model.release();
    }

    struct ModelEntry
    {
        int modelId;
        const ParameterDescriptor* table;
        int parameterCount;
        TEffect* (*create)();  // nullptr while the model is not part of the build
    };

    // The whole library. Adding a model to the build is one change here: its creator in place
    // of the nullptr, e.g. `&makeModel<FetCompressor>`.
    constexpr ModelEntry models[] = {
        { 329, ValveDistortionParameterTable, ValveDistortionParameterCount, &makeModel<ValveDistortion> },
        { 404, VariMuCompressorParameterTable, VariMuCompressorParameterCount, &makeModel<VariMuCompressor> },
        { 405, SteppedBroadcastEQParameterTable, SteppedBroadcastEQParameterCount, &makeModel<SteppedBroadcastEQ> },
        { 406, FetCompressorParameterTable, FetCompressorParameterCount, &makeModel<FetCompressor> },
        { 407, ConsoleTapeParameterTable, ConsoleTapeParameterCount, &makeModel<ConsoleTape> },
        { 408, ConsolePreampEQParameterTable, ConsolePreampEQParameterCount, &makeModel<ConsolePreampEQ> },
        { 409, ZorHalvoricParameterTable, ZorHalvoricParameterCount, &makeModel<ZorHalvoric> },
        { 410, FourBandConsoleEQParameterTable, FourBandConsoleEQParameterCount, &makeModel<FourBandConsoleEQ> },
        { 411, VcaBusCompressorParameterTable, VcaBusCompressorParameterCount, &makeModel<VcaBusCompressor> },
        { 412, MultiHeadDrumEchoParameterTable, MultiHeadDrumEchoParameterCount, &makeModel<MultiHeadDrumEcho> },
        { 413, OpticalLevelerParameterTable, OpticalLevelerParameterCount, &makeModel<OpticalLeveler> },
        { 414, StereoTappedDelayParameterTable, StereoTappedDelayParameterCount, &makeModel<StereoTappedDelay> },
        { 415, ZorVocalProcessorParameterTable, ZorVocalProcessorParameterCount, &makeModel<ZorVocalProcessor> },
        { 418, ZorTrenzaDSPParameterTable, ZorTrenzaDSPParameterCount, &makeModel<ZorTrenzaDSP> },
        { 419, TVXProgramEQParameterTable, TVXProgramEQParameterCount, &makeModel<TVXProgramEQ> },
    };

    // The first entry with a matching id wins, so ids must stay unique. The returned pointer
    // refers to static data and stays valid.
    const ModelEntry* findModel (int modelId) noexcept
    {
        for (const auto& entry : models)
            if (entry.modelId == modelId)
                return &entry;
        return nullptr;
    }
}

void initialiseEffectModelLibrary()
{
    static std::once_flag once;
    // Callers that arrive during the first run wait for it to finish, and later calls do nothing.
    // If the set-up throws, the next call tries again.
    std::call_once (once, []
    {
        initialiseDspTables();
        initialiseDesignCorrections();
    });
}

TEffect* createEffectModel (int modelId)
{
    // Models design filters in their constructors: the shared tables must exist first.
    initialiseEffectModelLibrary();

    const auto* entry = findModel (modelId);
    // The caller receives ownership. An id whose creator is nullptr gives nullptr too, although
    // its parameter table and count can still be queried.
    return entry != nullptr && entry->create != nullptr ? entry->create() : nullptr;
}

const ParameterDescriptor* getEffectParameterTable (int modelId) noexcept
{
    const auto* entry = findModel (modelId);
    return entry != nullptr ? entry->table : nullptr;
}

int getEffectParameterCount (int modelId) noexcept
{
    const auto* entry = findModel (modelId);
    return entry != nullptr ? entry->parameterCount : 0;
}

float modelParameterNormalisedToPlain (int modelId, int index, float x) noexcept
{
    const auto* table = getEffectParameterTable (modelId);
    // The index offsets the table pointer directly, so it must lie between 0 and
    // getEffectParameterCount - 1. The sentinel for an unknown id is minusInfinityDb, because 0
    // can be a valid parameter value.
    return table != nullptr ? parameterNormalisedToPlain (table + index, x) : minusInfinityDb;
}

float modelParameterPlainToNormalised (int modelId, int index, float plain) noexcept
{
    const auto* table = getEffectParameterTable (modelId);
    // The same index rule holds as for the opposite conversion. Clamping acts on this function's
    // own copy of plain, so the caller's variable keeps its value. The unknown-id result lies
    // outside the normalised range and can be told from a real position.
    return table != nullptr ? parameterPlainToNormalised (table + index, plain) : minusInfinityDb;
}
