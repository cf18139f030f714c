#pragma once

namespace vq
{
    /** The plain/normalised conversions of one model parameter, taken from the parameter
        table of the model (by model id and the parameter's index in that table).

        plainToNormalisedClamped clamps plain in place into the parameter's range and writes its
        normalised position. Both return false, leaving the outputs alone, when the model has
        no table or the index lies outside it. */
    bool plainToNormalisedClamped (int modelId, int index, float& plain, float& normalised);
    bool normalisedToPlain (int modelId, int index, float normalised, float& plain);
}
