#pragma once

#include "dsp/ParameterCurves.h"

// The parameter table of every model of the library, one record per parameter in
// parameter-index order. Static data: lives for the whole process, readable from any thread.
// The model classes hand these out from getInfo; the model factory looks them up by id.

/** ValveDistortion (model id 329) */
inline constexpr int ValveDistortionParameterCount = 11;
extern const ParameterDescriptor ValveDistortionParameterTable[ValveDistortionParameterCount];

/** VariMuCompressor (model id 404) */
inline constexpr int VariMuCompressorParameterCount = 21;
extern const ParameterDescriptor VariMuCompressorParameterTable[VariMuCompressorParameterCount];

/** SteppedBroadcastEQ (model id 405) */
inline constexpr int SteppedBroadcastEQParameterCount = 12;
extern const ParameterDescriptor SteppedBroadcastEQParameterTable[SteppedBroadcastEQParameterCount];

/** FetCompressor (model id 406) */
inline constexpr int FetCompressorParameterCount = 23;
extern const ParameterDescriptor FetCompressorParameterTable[FetCompressorParameterCount];

/** ConsoleTape (model id 407) */
inline constexpr int ConsoleTapeParameterCount = 20;
extern const ParameterDescriptor ConsoleTapeParameterTable[ConsoleTapeParameterCount];

/** ConsolePreampEQ (model id 408) */
inline constexpr int ConsolePreampEQParameterCount = 24;
extern const ParameterDescriptor ConsolePreampEQParameterTable[ConsolePreampEQParameterCount];

/** ZorHalvoric (model id 409) */
inline constexpr int ZorHalvoricParameterCount = 6;
extern const ParameterDescriptor ZorHalvoricParameterTable[ZorHalvoricParameterCount];

/** FourBandConsoleEQ (model id 410) */
inline constexpr int FourBandConsoleEQParameterCount = 19;
extern const ParameterDescriptor FourBandConsoleEQParameterTable[FourBandConsoleEQParameterCount];

/** VcaBusCompressor (model id 411) */
inline constexpr int VcaBusCompressorParameterCount = 20;
extern const ParameterDescriptor VcaBusCompressorParameterTable[VcaBusCompressorParameterCount];

/** MultiHeadDrumEcho (model id 412) */
inline constexpr int MultiHeadDrumEchoParameterCount = 39;
extern const ParameterDescriptor MultiHeadDrumEchoParameterTable[MultiHeadDrumEchoParameterCount];

/** OpticalLeveler (model id 413) */
inline constexpr int OpticalLevelerParameterCount = 19;
extern const ParameterDescriptor OpticalLevelerParameterTable[OpticalLevelerParameterCount];

/** StereoTappedDelay (model id 414) */
inline constexpr int StereoTappedDelayParameterCount = 44;
extern const ParameterDescriptor StereoTappedDelayParameterTable[StereoTappedDelayParameterCount];

/** ZorVocalProcessor (model id 415) */
inline constexpr int ZorVocalProcessorParameterCount = 73;
extern const ParameterDescriptor ZorVocalProcessorParameterTable[ZorVocalProcessorParameterCount];

/** ZorTrenzaDSP (model id 418) */
inline constexpr int ZorTrenzaDSPParameterCount = 78;
extern const ParameterDescriptor ZorTrenzaDSPParameterTable[ZorTrenzaDSPParameterCount];

/** TVXProgramEQ (model id 419) */
inline constexpr int TVXProgramEQParameterCount = 26;
extern const ParameterDescriptor TVXProgramEQParameterTable[TVXProgramEQParameterCount];

/** FourParameterCompressor (used inside other models; no model id) */
inline constexpr int FourParameterCompressorParameterCount = 4;
extern const ParameterDescriptor FourParameterCompressorParameterTable[FourParameterCompressorParameterCount];

/** MixBusDSP (used inside other models; no model id) */
inline constexpr int MixBusDSPParameterCount = 10;
extern const ParameterDescriptor MixBusDSPParameterTable[MixBusDSPParameterCount];

/** CakeTapeSim (used inside other models; no model id) */
inline constexpr int CakeTapeSimParameterCount = 11;
extern const ParameterDescriptor CakeTapeSimParameterTable[CakeTapeSimParameterCount];

/** FourBandEnhancer (used inside other models; no model id) */
inline constexpr int FourBandEnhancerParameterCount = 5;
extern const ParameterDescriptor FourBandEnhancerParameterTable[FourBandEnhancerParameterCount];

/** EmphasisEnhancer (used inside other models; no model id) */
inline constexpr int EmphasisEnhancerParameterCount = 4;
extern const ParameterDescriptor EmphasisEnhancerParameterTable[EmphasisEnhancerParameterCount];
