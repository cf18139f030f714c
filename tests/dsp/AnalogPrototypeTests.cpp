#include "dsp/AnalogPrototype.h"
#include "dsp/CorrectionTables.h"
#include "dsp/Interpolators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    BiquadraticFilter prototype (double num2, double num1, double num0, double den2, double den1, double den0)
    {
        BiquadraticFilter f;
        f.analogNumerator = { num0, num1, num2, 0, 0, 0 };
        f.analogDenominator = { den0, den1, den2, 0, 0, 0 };
        return f;
    }

    double analogMagnitude (const BaseFilter& f, double omega)
    {
        const std::complex<double> s (0.0, omega);
        const auto& n = f.analogNumerator;
        const auto& d = f.analogDenominator;
        return std::abs ((n[2] * s * s + n[1] * s + n[0]) / (d[2] * s * s + d[1] * s + d[0]));
    }
}

TEST (SectionAnalysis, MeasuresFullShapeOverItsOwnDenominatorAndHandsThePrototypeBack)
{
    auto f = prototype (1.0, 0.5, 4.0, 1.0, 0.5, 4.0);
    SectionAnalysis a;
    analyseSection (a, f, 48000.0);

    EXPECT_DOUBLE_EQ (a.gain, 1.0);
    EXPECT_DOUBLE_EQ (a.naturalFrequency, 2.0);
    EXPECT_DOUBLE_EQ (a.damping, 0.25);
    EXPECT_DOUBLE_EQ (a.zeroRatio, 1.0);
    EXPECT_DOUBLE_EQ (a.zeroDamping, 0.25);
    EXPECT_NEAR (a.nyquistMagnitude, 1.0, 1e-15);
    EXPECT_EQ (f.analogNumerator[0], 4.0);
    EXPECT_EQ (f.analogNumerator[1], 0.5);
    EXPECT_EQ (f.analogNumerator[2], 1.0);
}

TEST (SectionAnalysis, GainZeroParametersAndNyquistMagnitudeFollowTheNumeratorPattern)
{
    struct Case { double num2, num1, num0, gain, zeroRatio, zeroDamping; };
    // Denominator s^2 + 2 s + 4: natural frequency 2, damping 1.
    const Case cases[] = {
        { 0.0, 0.0, 4.0, 1.0, 0.0, 0.0 },          // low-pass
        { 3.0, 0.0, 0.0, 3.0, 1.0, 0.0 },          // high-pass
        { 0.0, 6.0, 0.0, 3.0, 0.0, 0.0 },          // band-pass: num1 / sqrt(den0)
        { 2.0, 0.0, 8.0, 2.0, 1.0, 0.0 },          // notch: sqrt(num2 / gain)
        { 0.0, 2.0, 8.0, 2.0, 0.5, 0.0 },          // zero-low-pass: num1 / gain / w0
        { 2.0, 4.0, 0.0, 2.0, 1.0, 0.0 },          // zero-high-pass
        { 4.0, 2.0, 8.0, 2.0, std::sqrt (2.0), 0.5 / std::sqrt (2.0) },   // full shape
    };

    const double fs = 44100.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.num2 << " " << c.num1 << " " << c.num0);
        auto f = prototype (c.num2, c.num1, c.num0, 1.0, 2.0, 4.0);
        SectionAnalysis a;
        analyseSection (a, f, fs);

        EXPECT_DOUBLE_EQ (a.gain, c.gain);
        EXPECT_DOUBLE_EQ (a.naturalFrequency, 2.0);
        EXPECT_DOUBLE_EQ (a.damping, 1.0);
        EXPECT_NEAR (a.zeroRatio, c.zeroRatio, 1e-15);
        EXPECT_NEAR (a.zeroDamping, c.zeroDamping, 1e-15);
        // The magnitude of the gain-normalised prototype at pi * fs, evaluated directly.
        EXPECT_NEAR (a.nyquistMagnitude, analogMagnitude (f, M_PI * fs) / std::abs (c.gain), 1e-12 * a.nyquistMagnitude + 1e-300);
    }
}

TEST (SectionAnalysis, AllZeroNumeratorHasUnityGainAndKeepsTheZeroFields)
{
    auto f = prototype (0.0, 0.0, 0.0, 1.0, 2.0, 4.0);
    SectionAnalysis a;
    a.zeroRatio = 7.0;
    a.zeroDamping = 9.0;
    analyseSection (a, f, 48000.0);
    EXPECT_EQ (a.gain, 1.0);
    EXPECT_EQ (a.zeroRatio, 7.0);
    EXPECT_EQ (a.zeroDamping, 9.0);
    EXPECT_EQ (a.nyquistMagnitude, 0.0);
}

TEST (BiquadraticFilter, UnityNumeratorPassesInputAndClearedHistoryForgetsThePast)
{
    BiquadraticFilter f;
    f.digitalB = { 1, 0, 0, 0, 0, 0 };
    f.digitalA = { 1, 0, 0, 0, 0, 0 };
    const std::vector<double> in { 1.0, -2.0, 0.5, 3.0 };
    std::vector<double> out (in.size());
    f.processBlock (in.data(), out.data(), (int) in.size());
    EXPECT_EQ (out, in);

    // A recursive section: y = x + 0.5 x1 - 0.25 y1 (feedback stored with its usual sign).
    f.digitalB = { 1, 0.5, 0, 0, 0, 0 };
    f.digitalA = { 1, 0.25, 0, 0, 0, 0 };
    f.clearHistory();
    EXPECT_DOUBLE_EQ (f.processSample (2.0), 2.0);
    EXPECT_DOUBLE_EQ (f.processSample (0.0), 1.0 - 0.5);
    f.clearHistory();
    EXPECT_DOUBLE_EQ (f.processSample (3.0), 3.0);
}

TEST (BiquadraticFilter, CopiesHistoryFromAnotherFilter)
{
    BiquadraticFilter a, b;
    a.digitalB = b.digitalB = { 0.5, 0.25, 0.125, 0, 0, 0 };
    a.digitalA = b.digitalA = { 1, -0.5, 0.1, 0, 0, 0 };
    for (double x : { 1.0, 2.0, -1.0 })
        a.processSample (x);
    b.copyHistoryFrom (a);
    EXPECT_EQ (a.processSample (0.7), b.processSample (0.7));
}

TEST (InterpolatorRows, BorrowedArraysSurviveTheRowAndOwnedArraysGoWithIt)
{
    static const double axis[] { 0.0, 1.0 };
    static const double values[] { 3.0, 4.0 };
    {
        BaseRandomStepInterpolator* row = new LinearRandomStepInterpolator (axis, values, 2, true);
        delete row;   // through the other base: frees the object only
    }
    EXPECT_EQ (values[1], 4.0);

    // Owned arrays are freed with the row (checked by the leak sanitizer when it runs).
    auto* ownedAxis = new double[2] { 0.0, 1.0 };
    auto* ownedValues = new double[2] { 5.0, 6.0 };
    LinearBaseInterpolator* owner = new LinearRandomStepInterpolator (ownedAxis, ownedValues, 2, false);
    EXPECT_EQ (owner->pointCount, 2);
    delete owner;
}

TEST (CorrectionVolume, BuildLaysTablesRowsAndPointsOverTheBorrowedData)
{
    std::vector<double> data (2 * 3 * 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (double) i;
    const double z[] { 0, 1 }, x[] { 0, 1, 2 }, y[] { 0, 1, 2, 3 };

    CorrectionVolume v;
    v.build (z, x, y, 2, 3, 4, data.data());

    ASSERT_EQ (v.tableCount, 2);
    ASSERT_EQ (v.tables.size(), 2u);
    EXPECT_EQ (v.zAxis, z);
    const auto& row = *v.tables[1]->rows[2];
    EXPECT_EQ (row.values, data.data() + 20);
    EXPECT_EQ (row.axis, y);
    EXPECT_EQ (row.pointCount, 4);
    EXPECT_EQ (row.borrowed, 1);
    EXPECT_EQ (v.tables[1]->xAxis, x);
    EXPECT_EQ (v.tables[1]->rowCount, 3);

    CorrectionVolume empty;
    empty.build (z, x, y, 2, 0, 4, data.data());
    EXPECT_TRUE (empty.tables[0]->rows.empty());
}
