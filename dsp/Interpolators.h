#pragma once

/** Holders of one interpolated row: an ascending axis, its values and the point count.

    The correction tables use them only as holders and do their own lookups; a row either owns
    its two arrays (deleted with the row) or borrows them (static table data, freed by nobody). */
class BaseInterpolator
{
public:
    BaseInterpolator() noexcept = default;
    BaseInterpolator (const double* axisValues, const double* rowValues, int count, bool borrowsArrays) noexcept;
    virtual ~BaseInterpolator();

    BaseInterpolator (const BaseInterpolator&) = delete;
    BaseInterpolator& operator= (const BaseInterpolator&) = delete;

    const double* axis = nullptr;
    const double* values = nullptr;
    int pointCount = 0;
    int borrowed = 1;   // 1: the arrays belong to someone else
};

class LinearBaseInterpolator : public virtual BaseInterpolator
{
public:
    ~LinearBaseInterpolator() override = default;
};

class BaseRandomStepInterpolator : public virtual BaseInterpolator
{
public:
    ~BaseRandomStepInterpolator() override = default;
};

/** The row type of the correction tables; one shared BaseInterpolator part. */
class LinearRandomStepInterpolator : public LinearBaseInterpolator, public BaseRandomStepInterpolator
{
public:
    /** A row over count points; with borrowsArrays false the row takes ownership of arrays
        allocated with new[]. */
    LinearRandomStepInterpolator (const double* axisValues, const double* rowValues, int count, bool borrowsArrays) noexcept;
    ~LinearRandomStepInterpolator() override = default;
};
