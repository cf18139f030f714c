#include "dsp/RealFft.h"

#include "dsp/SampleBlock.h"

#include <cmath>

// The complex part works on the n floats as n/2 complex values z_j = x_2j + i x_2j+1 and
// computes Z_k = sum_j z_j e^(-2 pi i j k / (n/2)): bit reversal, then decimation-in-time
// stages that each combine four (or, last, two) neighbouring sub-transforms. The inverse runs
// the same forward stages on the conjugated spectrum and conjugates the result.
//
// Tables (w): floats 0 .. n/4-1 hold cos and sin of 2 pi t / (n/2) for t < n/8 (a quarter
// turn of twiddles); floats n/4 .. n/2-1 hold 0.5 cos (2 pi j / n) for j < n/4, whose mirror
// 0.5 cos (2 pi (n/4 - j) / n) is 0.5 sin (2 pi j / n).

namespace
{
    constexpr double quarterPi = 0.7853982;

    void makeTables (int n, int* ip, float* w) noexcept
    {
        const int complexCount = n / 2;
        const int twiddleFloats = n / 4;
        for (int t = 0; t < n / 8; ++t)
        {
            const double angle = static_cast<double> (t) * 8.0 * quarterPi / static_cast<double> (complexCount);
            w[2 * t] = static_cast<float> (std::cos (angle));
            w[2 * t + 1] = static_cast<float> (std::sin (angle));
        }
        float* c = w + twiddleFloats;
        for (int j = 0; j < n / 4; ++j)
            c[j] = static_cast<float> (0.5 * std::cos (static_cast<double> (j) * 8.0 * quarterPi / static_cast<double> (n)));
        ip[0] = twiddleFloats > 0 ? twiddleFloats : 1;
        ip[1] = n / 4 > 0 ? n / 4 : 1;
    }

    /** Bit reversal of the n/2 complex values. */
    void bitReverse (int n, float* a) noexcept
    {
        const int count = n / 2;
        int j = 0;
        for (int i = 0; i < count; ++i)
        {
            if (i < j)
            {
                const float re = a[2 * i], im = a[2 * i + 1];
                a[2 * i] = a[2 * j];
                a[2 * i + 1] = a[2 * j + 1];
                a[2 * j] = re;
                a[2 * j + 1] = im;
            }
            int bit = count >> 1;
            while (bit > 0 && (j & bit) != 0)
            {
                j ^= bit;
                bit >>= 1;
            }
            j |= bit;
        }
    }

    /** The first radix-4 stage: a 4-point transform of every group of four values. */
    void firstStage (int n, float* a) noexcept
    {
        for (int g = 0; g < n; g += 8)
        {
            float* p = a + g;
            const float t0r = p[0] + p[2], t0i = p[1] + p[3];
            const float t1r = p[0] - p[2], t1i = p[1] - p[3];
            const float t2r = p[4] + p[6], t2i = p[5] + p[7];
            const float t3r = p[4] - p[6], t3i = p[5] - p[7];
            p[0] = t0r + t2r; p[1] = t0i + t2i;
            p[4] = t0r - t2r; p[5] = t0i - t2i;
            p[2] = t1r + t3i; p[3] = t1i - t3r;
            p[6] = t1r - t3i; p[7] = t1i + t3r;
        }
    }

    /** One radix-4 stage combining sub-transforms of q values into transforms of 4q values.
        With conjugate set (the inverse's last stage) the results are stored conjugated. */
    void radix4Stage (int n, float* a, const float* w, int q, bool conjugate) noexcept
    {
        const int complexCount = n / 2;
        const int stride = complexCount / (4 * q);   // twiddle index step
        const float sign = conjugate ? -1.0f : 1.0f;
        for (int k = 0; k < q; ++k)
        {
            const int t = k * stride;
            const float w1r = w[2 * t], w1i = -w[2 * t + 1];
            const float w2r = w1r * w1r - w1i * w1i, w2i = 2.0f * w1r * w1i;
            const float w3r = w1r * w2r - w1i * w2i, w3i = w1r * w2i + w1i * w2r;
            for (int g = 0; g < complexCount; g += 4 * q)
            {
                float* p0 = a + 2 * (g + k);
                float* p1 = p0 + 2 * q;
                float* p2 = p1 + 2 * q;
                float* p3 = p2 + 2 * q;
                const float x0r = p0[0], x0i = p0[1];
                const float x1r = p1[0] * w2r - p1[1] * w2i, x1i = p1[0] * w2i + p1[1] * w2r;
                const float x2r = p2[0] * w1r - p2[1] * w1i, x2i = p2[0] * w1i + p2[1] * w1r;
                const float x3r = p3[0] * w3r - p3[1] * w3i, x3i = p3[0] * w3i + p3[1] * w3r;
                const float t0r = x0r + x1r, t0i = x0i + x1i;
                const float t1r = x0r - x1r, t1i = x0i - x1i;
                const float t2r = x2r + x3r, t2i = x2i + x3i;
                const float t3r = x2r - x3r, t3i = x2i - x3i;
                p0[0] = t0r + t2r; p0[1] = sign * (t0i + t2i);
                p2[0] = t0r - t2r; p2[1] = sign * (t0i - t2i);
                p1[0] = t1r + t3i; p1[1] = sign * (t1i - t3r);
                p3[0] = t1r - t3i; p3[1] = sign * (t1i + t3r);
            }
        }
    }

    /** The last radix-2 stage: two halves of n/4 values into the n/2-point transform. */
    void radix2Stage (int n, float* a, const float* w, bool conjugate) noexcept
    {
        const int half = n / 4;     // q: values per half
        const int quarter = n / 8;  // twiddles in the table
        const float sign = conjugate ? -1.0f : 1.0f;
        for (int k = 0; k < half; ++k)
        {
            float wr = 1.0f, wi = 0.0f;
            if (k > 0)
            {
                // e^(-2 pi i k / (n/2)); beyond a quarter turn it is -i times the earlier one
                const int t = k < quarter ? k : k - quarter;
                const float cr = w[2 * t], ci = -w[2 * t + 1];
                if (k < quarter) { wr = cr; wi = ci; }
                else             { wr = ci; wi = -cr; }
            }
            float* pa = a + 2 * k;
            float* pb = pa + 2 * half;
            const float br = pb[0] * wr - pb[1] * wi, bi = pb[0] * wi + pb[1] * wr;
            const float ar = pa[0], ai = pa[1];
            pa[0] = ar + br; pa[1] = sign * (ai + bi);
            pb[0] = ar - br; pb[1] = sign * (ai - bi);
        }
    }

    void lastStage (int n, float* a, const float* w, int l, bool conjugate) noexcept
    {
        if (4 * l == n)
            radix4Stage (n, a, w, l / 2, conjugate);
        else
            radix2Stage (n, a, w, conjugate);
    }

    /** Complex transform -> packed real spectrum (without slot 0). */
    void realPostProcess (int n, float* a, const float* c) noexcept
    {
        const int m = n / 4;   // the middle slot, left as it is
        for (int k = 1; k < m; ++k)
        {
            const float hc = c[k], hs = c[m - k];
            float* pk = a + 2 * k;
            float* pm = a + n - 2 * k;
            const float ar = pk[0], ai = pk[1], br = pm[0], bi = pm[1];
            const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
            const float odr = ai + bi, odi = br - ar;
            const float wor = hc * odr + hs * odi, woi = hc * odi - hs * odr;
            pk[0] = er + wor; pk[1] = -(ei + woi);
            pm[0] = er - wor; pm[1] = ei - woi;
        }
    }

    /** Packed real spectrum -> conjugated complex spectrum, slot 0 included. */
    void realPreProcess (int n, float* a, const float* c) noexcept
    {
        const int m = n / 4;
        a[1] = -a[1];
        for (int k = 1; k < m; ++k)
        {
            const float hc = c[k], hs = c[m - k];
            float* pk = a + 2 * k;
            float* pm = a + n - 2 * k;
            const float xr = pk[0], xi = -pk[1], yr = pm[0], yi = -pm[1];
            const float er = 0.5f * (xr + yr), ei = 0.5f * (xi - yi);
            const float dr = xr - yr, di = xi + yi;
            const float orr = hc * dr - hs * di, oi = hs * dr + hc * di;
            pk[0] = er - oi; pk[1] = -(ei + orr);
            pm[0] = er + oi; pm[1] = ei - orr;
        }
        a[2 * m + 1] = -a[2 * m + 1];
    }

    void dcNyquistForward (float* a) noexcept
    {
        const float d = a[0] - a[1];
        a[0] += a[1];
        a[1] = d;
    }

    void dcNyquistInverse (float* a) noexcept
    {
        a[1] = 0.5f * (a[0] - a[1]);
        a[0] -= a[1];
    }
}

int realFftIpSize (int n) noexcept
{
    const int m = static_cast<int> (std::floor (std::log2 (n / 2 + 0.5)));
    return 8 + (1 << (m / 2));
}

int realFftWSize (int n) noexcept
{
    return n / 2 > 1 ? n / 2 : 1;
}

int realFftStepCount (int n) noexcept
{
    if (n <= 8)
        return 1;
    int count = 1;
    for (int l = 8;; l *= 4)
    {
        ++count;
        if (4 * l >= n)
            break;
    }
    return count;
}

void realFftInPlace (int n, int direction, float* a, int* ip, float* w) noexcept ZOR_NONBLOCKING
{
    if (ip[0] == 0)
        makeTables (n, ip, w);

    const float* c = w + n / 4;
    const bool inverse = direction < 0;

    if (inverse)
        dcNyquistInverse (a);

    if (n >= 4)
    {
        if (inverse)
            realPreProcess (n, a, c);
        bitReverse (n, a);
        int l = 2;
        if (n > 8)
        {
            firstStage (n, a);
            for (l = 8; 4 * l < n; l *= 4)
                radix4Stage (n, a, w, l / 2, false);
        }
        lastStage (n, a, w, l, inverse);
        if (! inverse)
            realPostProcess (n, a, c);
    }

    if (! inverse)
        dcNyquistForward (a);
}

int realFftStep (int n, int direction, float* a, int* ip, float* w, int step) noexcept ZOR_NONBLOCKING
{
    if (n <= 8)
    {
        if (step == 0)
            realFftInPlace (n, direction, a, ip, w);
        return 1;
    }

    const float* c = w + n / 4;
    const bool inverse = direction < 0;

    if (step == 0)
    {
        if (inverse)
        {
            dcNyquistInverse (a);
            realPreProcess (n, a, c);
        }
        bitReverse (n, a);
        firstStage (n, a);
        return 0;
    }

    int l = 2;
    for (int s = 0; s < step; ++s)
        l *= 4;
    if (4 * l < n)
    {
        radix4Stage (n, a, w, l / 2, false);
        return 0;
    }

    lastStage (n, a, w, l, inverse);
    if (! inverse)
    {
        realPostProcess (n, a, c);
        dcNyquistForward (a);
    }
    return 1;
}

RealFft::RealFft (int fftSize)
    : size (fftSize), inverseScale (2.0f / static_cast<float> (fftSize))
{
    ip = static_cast<int*> (alignedMalloc (sizeof (int) * static_cast<std::size_t> (realFftIpSize (size)), 16));
    w = static_cast<float*> (alignedMalloc (sizeof (float) * static_cast<std::size_t> (realFftWSize (size)), 16));
    ip[0] = 0;

    // One transform of scratch data builds the tables.
    auto* scratch = static_cast<float*> (alignedMalloc (sizeof (float) * static_cast<std::size_t> (size), 16));
    for (int i = 0; i < size; ++i)
        scratch[i] = 0.0f;
    realFftInPlace (size, 1, scratch, ip, w);
    alignedFree (scratch);
}

RealFft::~RealFft()
{
    alignedFree (ip);
    alignedFree (w);
}

void RealFft::forward (float* data) noexcept ZOR_NONBLOCKING
{
    realFftInPlace (size, 1, data, ip, w);
}

void RealFft::inverse (float* data) noexcept ZOR_NONBLOCKING
{
    for (int i = 0; i < size; ++i)
        data[i] *= inverseScale;
    realFftInPlace (size, -1, data, ip, w);
}
