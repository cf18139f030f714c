#pragma once

#include "dsp/RealtimeAnnotations.h"

/** In-place real FFT of N floats (N a power of two, 2 .. 65536) in the packed layout the
    convolution and the analyser multiply and read:

    - float 0 = X_0 (DC), float 1 = X_(N/2) (Nyquist), both real;
    - floats 2k and 2k+1 = Re X_k and -Im X_k for k = 1 .. N/2-1,

    for the unnormalised DFT X_k = sum_j x_j e^(-2 pi i j k / N). The imaginary part is stored
    negated, so float 2k+1 is sum_j x_j sin(2 pi j k / N).

    Internally an N/2-point complex transform (bit reversal, a first radix-4 stage, middle
    radix-4 stages of stride l = 8, 32, 128, ..., then a last radix-4 or radix-2 stage) and a
    real-to-complex post-processing step. The same routines back the whole transforms and the
    stepped one (realFftStep), so spectra made by either path are the same bits. */
class RealFft
{
public:
    /** Builds the tables for transforms of size N. Allocates; not for the audio thread. */
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** N real samples -> packed spectrum, in place. */
    void forward (float* data) noexcept ZOR_NONBLOCKING;

    /** Packed spectrum -> N real samples, in place; the exact inverse of forward (1/N included). */
    void inverse (float* data) noexcept ZOR_NONBLOCKING;

    int getSize() const noexcept { return size; }
    int* getIp() noexcept        { return ip; }
    float* getW() noexcept       { return w; }

    int size;
    int* ip = nullptr;     // table header: ip[0] twiddle count, ip[1] cosine count; 0 = unbuilt
    float* w = nullptr;    // N/4 twiddle floats, then N/4 half-cosines of the real step
    float inverseScale;    // 2/N: the stepped inverse leaves N/2 times the signal
};

/** Number of pieces realFftStep cuts a transform of size n into: 5 for 2048, 6 for 4096 and
    8192, 7 for 16384 and 32768, 8 for 65536 (in general 1 + the number of complex stages after
    the first). Transforms of 8 samples or fewer are one piece. */
int realFftStepCount (int n) noexcept;

/** Piece `step` (0-based) of the transform that realFftInPlace (n, direction, ...) performs
    whole; direction 1 forward, -1 inverse. Returns non-zero when this piece completed the
    transform. The tables must have been built (RealFft's constructor does). For the inverse,
    the caller multiplies the spectrum by 2/n first, as realFftInPlace expects:

    - forward, piece 0: bit reversal and the first radix-4 stage;
    - inverse, piece 0: DC/Nyquist step, complex-from-real pre-processing, bit reversal and the
      first radix-4 stage;
    - piece s >= 1, l = 2·4^s: a middle stage of stride l while 4l < n, else the last stage
      (for the forward direction followed by the real post-processing and the DC/Nyquist
      butterfly), which completes the transform. */
int realFftStep (int n, int direction, float* data, int* ip, float* w, int step) noexcept ZOR_NONBLOCKING;

/** The whole transform: direction 1 turns n samples into the packed spectrum; direction -1
    turns a packed spectrum into n/2 times the signal. Builds the tables first when ip[0] is 0
    (which computes cosines: do that outside the audio thread). */
void realFftInPlace (int n, int direction, float* data, int* ip, float* w) noexcept ZOR_NONBLOCKING;

/** Number of ints and floats the tables of a size-n transform need. */
int realFftIpSize (int n) noexcept;
int realFftWSize (int n) noexcept;
