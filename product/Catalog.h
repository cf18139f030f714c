#pragma once

#include "framework/model/PluginCatalog.h"

/** The product's catalogue: one effect, the program equaliser "WQ_ZOR_TVX" with its 26
    parameters. Setups ask it for fresh copies; the prototype itself never changes. */
class Catalog : public vq::PluginCatalog
{
public:
    /** The class id of the product's only effect. */
    static constexpr const char* effectClassId = "WQ_ZOR_TVX";

    /** The model the effect runs (the program equaliser). */
    static constexpr int modelId = 419;

    /** Engine index of "power": not a model parameter but the model's active switch. */
    static constexpr int activeSwitchEngineIndex = 10000;

    Catalog();
};
