#pragma once

#include "dsp/ParameterCurves.h"

// The parameter table of every model of the library, one record per parameter in
// parameter-index order. Static data: lives for the whole process, readable from any thread.
// The model classes hand these out from getInfo; the model factory looks them up by id.

/** TTCultureVulture (model id 329) */
inline constexpr int TTCultureVultureParameterCount = 11;
extern const ParameterDescriptor TTCultureVultureParameterTable[TTCultureVultureParameterCount];

/** Fairchild670 (model id 404) */
inline constexpr int Fairchild670ParameterCount = 21;
extern const ParameterDescriptor Fairchild670ParameterTable[Fairchild670ParameterCount];

/** NeumannW495b (model id 405) */
inline constexpr int NeumannW495bParameterCount = 12;
extern const ParameterDescriptor NeumannW495bParameterTable[NeumannW495bParameterCount];

/** Urei1176 (model id 406) */
inline constexpr int Urei1176ParameterCount = 23;
extern const ParameterDescriptor Urei1176ParameterTable[Urei1176ParameterCount];

/** ConsoleTape (model id 407) */
inline constexpr int ConsoleTapeParameterCount = 20;
extern const ParameterDescriptor ConsoleTapeParameterTable[ConsoleTapeParameterCount];

/** Neve1084 (model id 408) */
inline constexpr int Neve1084ParameterCount = 24;
extern const ParameterDescriptor Neve1084ParameterTable[Neve1084ParameterCount];

/** ZorHalvoric (model id 409) */
inline constexpr int ZorHalvoricParameterCount = 6;
extern const ParameterDescriptor ZorHalvoricParameterTable[ZorHalvoricParameterCount];

/** TAPI550A (model id 410) */
inline constexpr int TAPI550AParameterCount = 19;
extern const ParameterDescriptor TAPI550AParameterTable[TAPI550AParameterCount];

/** DynamicsSSL4000 (model id 411) */
inline constexpr int DynamicsSSL4000ParameterCount = 20;
extern const ParameterDescriptor DynamicsSSL4000ParameterTable[DynamicsSSL4000ParameterCount];

/** BinsonEchorec (model id 412) */
inline constexpr int BinsonEchorecParameterCount = 39;
extern const ParameterDescriptor BinsonEchorecParameterTable[BinsonEchorecParameterCount];

/** DynamicsLA2A (model id 413) */
inline constexpr int DynamicsLA2AParameterCount = 19;
extern const ParameterDescriptor DynamicsLA2AParameterTable[DynamicsLA2AParameterCount];

/** QvAdaStd1 (model id 414) */
inline constexpr int QvAdaStd1ParameterCount = 44;
extern const ParameterDescriptor QvAdaStd1ParameterTable[QvAdaStd1ParameterCount];

/** ZorVocalProcessor (model id 415) */
inline constexpr int ZorVocalProcessorParameterCount = 73;
extern const ParameterDescriptor ZorVocalProcessorParameterTable[ZorVocalProcessorParameterCount];

/** ZorTrenzaDSP (model id 418) */
inline constexpr int ZorTrenzaDSPParameterCount = 78;
extern const ParameterDescriptor ZorTrenzaDSPParameterTable[ZorTrenzaDSPParameterCount];

/** TVXultecDSP (model id 419) */
inline constexpr int TVXultecDSPParameterCount = 26;
extern const ParameterDescriptor TVXultecDSPParameterTable[TVXultecDSPParameterCount];

/** AltecCompr (used inside other models; no model id) */
inline constexpr int AltecComprParameterCount = 4;
extern const ParameterDescriptor AltecComprParameterTable[AltecComprParameterCount];

/** MixBusDSP (used inside other models; no model id) */
inline constexpr int MixBusDSPParameterCount = 10;
extern const ParameterDescriptor MixBusDSPParameterTable[MixBusDSPParameterCount];

/** CakeTapeSim (used inside other models; no model id) */
inline constexpr int CakeTapeSimParameterCount = 11;
extern const ParameterDescriptor CakeTapeSimParameterTable[CakeTapeSimParameterCount];

/** Dolby361 (used inside other models; no model id) */
inline constexpr int Dolby361ParameterCount = 5;
extern const ParameterDescriptor Dolby361ParameterTable[Dolby361ParameterCount];

/** DBX180A (used inside other models; no model id) */
inline constexpr int DBX180AParameterCount = 4;
extern const ParameterDescriptor DBX180AParameterTable[DBX180AParameterCount];
