#pragma once

#include "dsp/ParameterCurves.h"
#include "dsp/TEffect.h"

/** Builds the process-wide tables that models and the host adapter read: the denormal guard
    block and the shared random generator's start (initialiseDspTables) and the design-correction
    designers over the shipped table data (initialiseDesignCorrections).

    The application calls it once at start-up, on the message thread, before it builds any
    plug-in core; createEffectModel calls it too, so that no model is ever built without the
    tables. Only the first call does the work (the others wait for it to finish); never call it
    on the audio thread. */
void initialiseEffectModelLibrary();

/** Builds a new model of the class that modelId names, or returns nullptr for an id without
    a model (or whose model is not part of this build). The caller owns the object, destroys
    it through TEffect's virtual destructor, prepares it for the real channel counts and rate
    and sets every parameter. A failing allocation or constructor propagates to the caller;
    nothing is leaked. */
TEffect* createEffectModel (int modelId);

/** The static parameter table of the model, or nullptr for an id outside the library. */
const ParameterDescriptor* getEffectParameterTable (int modelId) noexcept;

/** Number of records in the model's table; 0 for an id outside the library. */
int getEffectParameterCount (int modelId) noexcept;

/** The curve of record index of the model's table applied to x; -1000 when the id has no
    table. index is not checked: pass indices from the model's own table. */
float modelParameterNormalisedToPlain (int modelId, int index, float x) noexcept;

/** The normalised position of plain (clamped first) in record index of the model's table;
    -1000 when the id has no table. index is not checked. */
float modelParameterPlainToNormalised (int modelId, int index, float plain) noexcept;
