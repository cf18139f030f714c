#include "framework/model/ModelCurves.h"

#include "models/ModelFactory.h"

namespace vq
{
    namespace
    {
        const ParameterDescriptor* findDescriptor (int modelId, int index)
        {
            // The table lookups do not check the index; a parameter bound outside its
            // model's table gets no curve rather than reading past it.
            if (index < 0 || index >= getEffectParameterCount (modelId))
                return nullptr;

            const auto* table = getEffectParameterTable (modelId);
            return table != nullptr ? table + index : nullptr;
        }
    }

    bool plainToNormalisedClamped (int modelId, int index, float& plain, float& normalised)
    {
        const auto* descriptor = findDescriptor (modelId, index);

        if (descriptor == nullptr)
            return false;

        normalised = parameterPlainToNormalised (descriptor, plain);
        return true;
    }

    bool normalisedToPlain (int modelId, int index, float normalised, float& plain)
    {
        const auto* descriptor = findDescriptor (modelId, index);

        if (descriptor == nullptr)
            return false;

        plain = parameterNormalisedToPlain (descriptor, normalised);
        return true;
    }
}
