#include "dsp/Interpolators.h"

BaseInterpolator::BaseInterpolator (const double* axisValues, const double* rowValues, int count, bool borrowsArrays) noexcept
    : axis (axisValues), values (rowValues), pointCount (count), borrowed (borrowsArrays ? 1 : 0)
{
}

BaseInterpolator::~BaseInterpolator()
{
    if (borrowed != 1)
    {
        delete[] axis;
        delete[] values;
        axis = nullptr;
        values = nullptr;
    }
}

LinearRandomStepInterpolator::LinearRandomStepInterpolator (const double* axisValues, const double* rowValues,
                                                            int count, bool borrowsArrays) noexcept
    : BaseInterpolator (axisValues, rowValues, count, borrowsArrays)
{
}
