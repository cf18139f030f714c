#pragma once

#include "dsp/RealFft.h"
#include "dsp/RealtimeAnnotations.h"
#include "dsp/SampleBlock.h"

/** Band levels in dB on a logarithmic frequency axis, for a spectrum display, from the audio
    an effect passes, fed one 32-sample block per channel on the audio thread. Every hop of
    N/2 (decimated) samples the last N samples are copied; 4 blocks later channel 0 is windowed
    and transformed, 8 blocks later channel 1, 12 blocks later the band levels are updated.
    No block does more than one of these steps.

    A level rises at once to a louder analysis and otherwise falls by 1.4 dB per analysis, but
    never below bandLevelFloor; -1000 means no analysis yet. */
class SpectrumAnalyser
{
public:
    /** The lowest level an analysed band shows (silence). */
    static constexpr float bandLevelFloor = -150.0f;

    /** Allocates everything, builds the window, prepares for 2 channels at 44100 Hz, resets. */
    SpectrumAnalyser (int fftSize, int firstBin, int numBands, float topFrequency);
    ~SpectrumAnalyser();

    SpectrumAnalyser (const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator= (const SpectrumAnalyser&) = delete;

    /** Sets the channel count (1 or 2) and the decimation for the rate (halved while above
        48000 Hz) and rebuilds the band table, which is always that of 44100 Hz. */
    void prepare (int numChannels, float rate) noexcept;

    /** Clears the input, restarts the hop and sets every level to -1000. */
    void reset() noexcept;

    /** One block per channel (an array of `channels` blocks). */
    void processBlock (const SampleBlock* inputs) noexcept ZOR_NONBLOCKING;

    int fftSize, firstBin, numBands;
    float topFrequency;
    int channels = 2;
    int decimation = 1;
    float sampleRate = 44100.0f;
    float* rings[2] = {};
    int writePosition = 0;
    int hopPosition = 0;
    int stepCounter = 1000;
    float* work[2] = {};
    float* window = nullptr;
    RealFft fft;
    int bandCount = 0;
    int* bandPositions = nullptr;
    int* bandBins = nullptr;
    float* bandLevels = nullptr;

private:
    void buildBandTable_() noexcept;
    float binPower_ (const float* spectrum, int bin) const noexcept;
};
