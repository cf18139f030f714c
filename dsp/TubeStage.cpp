#include "dsp/TubeStage.h"

#include "dsp/PairLanes.h"
#include "dsp/SectionCoefficients.h"
#include "dsp/WideLanes.h"
#include "dsp/WideRegisters.h"

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

TubeStage::TubeStage() noexcept
{
    setType (type);
}

void TubeStage::setType (int newType) noexcept
{
    type = newType;

    // w²/(s² + damping·w·s + w²) by the bilinear transform at lowPass's rate.
    float w, wSquared, damping;

    if (newType <= 0)
    {
        clipper.setup (1, 1.3f, -1.3f, 0.7f, -0.7f);
        w = 34557.51953125f;          // 2π·5500
        wSquared = 1194222208.0f;
        damping = 1.42f;
    }
    else if (newType == 1)
    {
        clipper.setup (1, 16.0f, -12.0f, 0.0f, 0.0f);
        w = 34557.51953125f;
        wSquared = 1194222208.0f;
        damping = 1.42f;
    }
    else
    {
        clipper.setup (1, 1.7f, -1.7f, 1.5f, -1.5f);
        w = 50265.484375f;            // 2π·8000
        wSquared = 2526618880.0f;
        damping = 1.7f;
    }

    lowPass.setAnalogBilinear (0.0, 0.0, wSquared, 1.0, static_cast<double> (damping) * w, wSquared);
}

void TubeStage::setHarmonicCoefficients (float c0, float c1, float c2, float c3, float c4, float c5) noexcept
{
    harmonics[0] = c0;
    harmonics[1] = c1;
    harmonics[2] = c2;
    harmonics[3] = c3;
    harmonics[4] = c4;
    harmonics[5] = c5;
}

void TubeStage::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    harmonicFilter.sampleRate = rate;
    preFilter.sampleRate = rate;
    postFilter.sampleRate = rate;
    lowPass.sampleRate = rate;
    setType (type);
}

void TubeStage::copySettingsFrom (const TubeStage& other) noexcept
{
    sampleRate = other.sampleRate;
    clipper = other.clipper;

    copyCoefficients (harmonicFilter, other.harmonicFilter);
    copyCoefficients (preFilter, other.preFilter);
    copyCoefficients (postFilter, other.postFilter);
    copyCoefficients (lowPass, other.lowPass);
    harmonicFilter.sampleRate = other.harmonicFilter.sampleRate;
    preFilter.sampleRate = other.preFilter.sampleRate;
    postFilter.sampleRate = other.postFilter.sampleRate;
    lowPass.sampleRate = other.lowPass.sampleRate;

    type = other.type;
    for (int i = 0; i < 6; ++i)
        harmonics[i] = other.harmonics[i];
    driveGain = other.driveGain;

    driveBase = other.driveTarget;
    driveTarget = other.driveTarget * driveScaleA * driveScaleB;
}

void TubeStage::reset() noexcept ZOR_NONBLOCKING
{
    harmonicFilter.clearState();
    preFilter.clearState();
    postFilter.clearState();
    lowPass.clearState();
    level = 0.0f;
}

float TubeStage::stepDrive_() noexcept ZOR_NONBLOCKING
{
    drive += (driveTarget - drive) * 0.08f;
    if (std::fabs (drive) < 1e-6f)
        drive = 0.0f;
    return drive * driveGain;
}

namespace
{
    // x -> x²·(c0 + c1·x + ... + c5·x⁵) in Horner form, in place over count floats; the even
    // floats take the coefficients a, the odd ones b (the same array for one channel).
    void harmonicPolynomial (const float* a, const float* b, float* x, int count) noexcept ZOR_NONBLOCKING
    {
        int i = 0;
#if defined(__SSE2__)
        __m128 c[6];
        for (int k = 0; k < 6; ++k)
            c[k] = _mm_setr_ps (a[k], b[k], a[k], b[k]);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 v = _mm_loadu_ps (x + i);
            __m128 p = _mm_add_ps (c[4], _mm_mul_ps (v, c[5]));
            p = _mm_add_ps (c[3], _mm_mul_ps (v, p));
            p = _mm_add_ps (c[2], _mm_mul_ps (v, p));
            p = _mm_add_ps (c[1], _mm_mul_ps (v, p));
            p = _mm_add_ps (c[0], _mm_mul_ps (v, p));
            _mm_storeu_ps (x + i, _mm_mul_ps (_mm_mul_ps (v, v), p));
        }
#endif
        for (; i < count; ++i)
        {
            const float* k = i % 2 == 0 ? a : b;
            const float v = x[i];
            x[i] = v * v * (k[0] + v * (k[1] + v * (k[2] + v * (k[3] + v * (k[4] + v * k[5])))));
        }
    }
}

void TubeStage::processSamples (float* io, float* scratch) noexcept ZOR_NONBLOCKING
{
    preFilter.processBlock (io);
    const float g = stepDrive_();

    if (type == 1)
    {
        blockCopyScaled (scratch, io, g);
        lowPass.processBlock (scratch);
        clipper.processType1 (scratch, sampleBlockSize);
    }
    else if (type <= 0)
    {
        blockCopyScaled (scratch, io, g);
        clipper.process (scratch, sampleBlockSize);
        lowPass.processBlock (scratch);

        const float c0 = harmonics[0], c1 = harmonics[1], c2 = harmonics[2];
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            const float x = scratch[i];
            scratch[i] = x * x * (c0 + c1 * x + c2 * x * x);
        }
    }
    else
    {
        blockScale (io, g);
        clipper.process (io, sampleBlockSize);
        lowPass.processBlockTo (scratch, io);

        harmonicPolynomial (harmonics, harmonics, scratch, sampleBlockSize);
    }

    harmonicFilter.processBlock (scratch);
    blockAccumulate (io, scratch);
    postFilter.processBlock (io);
}

void TubeStage::processBlock (SampleBlock& io, SampleBlock& scratch) noexcept ZOR_NONBLOCKING
{
    processSamples (io.data, scratch.data);
}

void TubeStage::processBlockMetered (SampleBlock& io, SampleBlock& scratch) noexcept ZOR_NONBLOCKING
{
    processSamples (io.data, scratch.data);
    const float k = sampleRate <= 48000.0f ? 0.995f : 0.9978f;
    level = (0.5f * blockAbsPeak (scratch.data) + level) * k;
    if (level < 1e-7f)
        level = 0.0f;
}

void TubeStage::decayLevel() noexcept ZOR_NONBLOCKING
{
    level = level - 0.02f * level;
    if (level < 1e-7f)
        level = 0.0f;
}

#if defined(__SSE2__)
ZOR_KERNEL_BODY void TubeStage::processPairRuns_ (TubeStage& l, TubeStage& r, float* io, float* scratch, int runs) noexcept ZOR_NONBLOCKING
{
    // Every step for two sample pairs after the other, so the five recursions overlap; the
    // drive moves once per run, as processSamples moves it. (Sharing a register between the
    // pre- and the post-filter would save instructions but chain every step to the one
    // before through the whole stage, which costs more time than it saves.)
    using namespace pairlanes;
    FirstOrder pre (l.preFilter, r.preFilter), harmonic (l.harmonicFilter, r.harmonicFilter), post (l.postFilter, r.postFilter);
    Biquad lowPass (l.lowPass, r.lowPass);
    const QuadraticKnee knee (l.clipper, r.clipper);
    __m128 c[6];
    for (int k = 0; k < 6; ++k)
        c[k] = makeTwice (l.harmonics[k], r.harmonics[k]);
    const __m128 zero = _mm_setzero_ps();

    // The filters step pair by pair; the drive, the knee and the polynomial take both pairs
    // of a step in one register (a left, a right, b left, b right).
    auto polynomial = [&c] (__m128 v) noexcept
    {
        __m128 p = _mm_add_ps (c[4], _mm_mul_ps (v, c[5]));
        p = _mm_add_ps (c[3], _mm_mul_ps (v, p));
        p = _mm_add_ps (c[2], _mm_mul_ps (v, p));
        p = _mm_add_ps (c[1], _mm_mul_ps (v, p));
        p = _mm_add_ps (c[0], _mm_mul_ps (v, p));
        return _mm_mul_ps (_mm_mul_ps (v, v), p);
    };

    constexpr int n = 2 * sampleBlockSize;
    for (int run = 0; run < runs; ++run)
    {
        const float gl = l.stepDrive_();
        const float gr = r.stepDrive_();
        const __m128 g = makeTwice (gl, gr);
        for (int i = run * n; i < (run + 1) * n; i += 4)
        {
            __m128 xa = load (io + i), xb = load (io + i + 2);
            pre.step2 (xa, xb);
            const __m128 clipped = knee (_mm_mul_ps (_mm_movelh_ps (xa, xb), g));
            xa = _mm_movelh_ps (clipped, zero);
            xb = _mm_movehl_ps (zero, clipped);
            __m128 ha = xa, hb = xb;
            lowPass.step2 (ha, hb);
            const __m128 generated = polynomial (_mm_movelh_ps (ha, hb));
            ha = _mm_movelh_ps (generated, zero);
            hb = _mm_movehl_ps (zero, generated);
            harmonic.step2 (ha, hb);
            store (scratch + i, ha);
            store (scratch + i + 2, hb);
            xa = _mm_add_ps (xa, ha);
            xb = _mm_add_ps (xb, hb);
            post.step2 (xa, xb);
            store (io + i, xa);
            store (io + i + 2, xb);
        }
    }

    pre.storeState (l.preFilter, r.preFilter);
    lowPass.storeState (l.lowPass, r.lowPass);
    harmonic.storeState (l.harmonicFilter, r.harmonicFilter);
    post.storeState (l.postFilter, r.postFilter);
}

 #if ZOR_WIDE_KERNELS
ZOR_WIDE_KERNEL void TubeStage::processPairRunsWide_ (TubeStage& l, TubeStage& r, float* io, float* scratch, int runs) noexcept ZOR_NONBLOCKING
{
    // processPairRuns_ four pairs a step: the filters still step pair by pair (each in its
    // sample order), the drive, the knee and the polynomial take the four pairs in one wide
    // register.
    using namespace pairlanes;
    FirstOrder pre (l.preFilter, r.preFilter), harmonic (l.harmonicFilter, r.harmonicFilter), post (l.postFilter, r.postFilter);
    Biquad lowPass (l.lowPass, r.lowPass);
    const widelanes::QuadraticKnee knee (l.clipper, r.clipper);
    __m256 c[6];
    for (int k = 0; k < 6; ++k)
        c[k] = widelanes::makeFourTimes (l.harmonics[k], r.harmonics[k]);


    constexpr int n = 2 * sampleBlockSize;
    static_assert (n % 8 == 0);
    for (int run = 0; run < runs; ++run)
    {
        const float gl = l.stepDrive_();
        const float gr = r.stepDrive_();
        const __m256 g = widelanes::makeFourTimes (gl, gr);
        for (int i = run * n; i < (run + 1) * n; i += 8)
        {
            __m128 xa = load (io + i), xb = load (io + i + 2), xc = load (io + i + 4), xd = load (io + i + 6);
            pre.step2 (xa, xb);
            pre.step2 (xc, xd);
            widelanes::split (knee (_mm256_mul_ps (widelanes::join (xa, xb, xc, xd), g)), xa, xb, xc, xd);
            __m128 ha = xa, hb = xb, hc = xc, hd = xd;
            lowPass.step2 (ha, hb);
            lowPass.step2 (hc, hd);
            widelanes::split (widelanes::harmonicPolynomial (c, widelanes::join (ha, hb, hc, hd)), ha, hb, hc, hd);
            harmonic.step2 (ha, hb);
            harmonic.step2 (hc, hd);
            _mm256_storeu_ps (scratch + i, widelanes::join (ha, hb, hc, hd));
            xa = _mm_add_ps (xa, ha);
            xb = _mm_add_ps (xb, hb);
            xc = _mm_add_ps (xc, hc);
            xd = _mm_add_ps (xd, hd);
            post.step2 (xa, xb);
            post.step2 (xc, xd);
            _mm256_storeu_ps (io + i, widelanes::join (xa, xb, xc, xd));
        }
    }

    pre.storeState (l.preFilter, r.preFilter);
    lowPass.storeState (l.lowPass, r.lowPass);
    harmonic.storeState (l.harmonicFilter, r.harmonicFilter);
    post.storeState (l.postFilter, r.postFilter);
}
 #endif
#endif

void TubeStage::processPairs (TubeStage& l, TubeStage& r, float* io, float* scratch, int runs, bool wide) noexcept ZOR_NONBLOCKING
{
#if defined(__SSE2__)
    // Tube type 2 and above with the quadratic knee: every run in one loop.
    if (l.type >= 2 && r.type >= 2 && l.clipper.type == 1 && r.clipper.type == 1)
    {
 #if ZOR_WIDE_KERNELS
        if (wide)
        {
            processPairRunsWide_ (l, r, io, scratch, runs);
            return;
        }
 #endif
        processPairRuns_ (l, r, io, scratch, runs);
        return;
    }
#endif
    (void) wide;
    for (int run = 0; run < runs; ++run)
        processPairRun_ (l, r, io + run * 2 * sampleBlockSize, scratch + run * 2 * sampleBlockSize);
}

void TubeStage::processPairRun_ (TubeStage& l, TubeStage& r, float* io, float* scratch) noexcept ZOR_NONBLOCKING
{
    constexpr int n = 2 * sampleBlockSize;

    if (l.type < 2 || r.type < 2)
    {
        // The other tube types channel by channel.
        alignas (16) float a[sampleBlockSize], b[sampleBlockSize], sa[sampleBlockSize], sb[sampleBlockSize];
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            a[i] = io[2 * i];
            b[i] = io[2 * i + 1];
        }
        l.processSamples (a, sa);
        r.processSamples (b, sb);
        for (int i = 0; i < sampleBlockSize; ++i)
        {
            io[2 * i] = a[i];
            io[2 * i + 1] = b[i];
            scratch[2 * i] = sa[i];
            scratch[2 * i + 1] = sb[i];
        }
        return;
    }

    // Tube type 2 and above: drive, clip, then the harmonics of the low-passed clipped signal.
    FirstOrderSection::processPairs (l.preFilter, r.preFilter, io, io);
    const float gl = l.stepDrive_();
    const float gr = r.stepDrive_();
    for (int i = 0; i < n; i += 2)
    {
        io[i] *= gl;
        io[i + 1] *= gr;
    }
    Clipper::processPairs (l.clipper, r.clipper, io, sampleBlockSize);
    BiquadSection::processPairs (l.lowPass, r.lowPass, scratch, io);
    harmonicPolynomial (l.harmonics, r.harmonics, scratch, n);
    FirstOrderSection::processPairs (l.harmonicFilter, r.harmonicFilter, scratch, scratch);
    for (int i = 0; i < n; ++i)
        io[i] += scratch[i];
    FirstOrderSection::processPairs (l.postFilter, r.postFilter, io, io);
}
