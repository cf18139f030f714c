/*
 * Holds one constant table per effect, giving each parameter its kind, lower end, upper end, label
 * and unit. The position of a row is the parameter index, so inserting or moving a row renumbers
 * everything after it, and the trailing numbers are only a reading aid. The optical leveler shows
 * the path: its setters check the index against the count, convert through the row, and later
 * switch on the same index. Too many rows for a declared count will not compile, while missing
 * ones become zeroed rows with a null label. The include also matters for linkage, since a
 * namespace-scope const is internal unless already declared extern.
 */
#include "models/ParameterTables.h"

// Kinds: 0 linear, 1 exponential, 2 rounded steps, 3 linear with -1000 at the bottom,
// 4 exponential with exact 0 and 1000 ends, 5 bipolar linear, 10 split at seven ninths.

const ParameterDescriptor ValveDistortionParameterTable[ValveDistortionParameterCount] = {
    { 0, -12.0f, 18.0f, "Drive", "dB" },  // 0
    { 2, 0.0f, 1.0f, "Overdrive", nullptr },  // 1
    { 2, 0.0f, 9.0f, "Dist Type", nullptr },  // 2
    { 0, 1.0f, 11.0f, "Bias", nullptr },  // 3
    { 2, 0.0f, 2.0f, "Filter", nullptr },  // 4
    { 0, -15.0f, 15.0f, "Level", "dB" },  // 5
    { 2, 0.0f, 1.0f, "Output Damping", nullptr },  // 6
    { 0, 0.0f, 100.0f, "Parallel", "%" },  // 7
    { 0, -36.0f, 0.0f, "Meter calibration", "dB" },  // 8
    { 0, 0.0f, 24.0f, "Fondo scala meter", "dB" },  // 9
    { 2, 0.0f, 2.0f, "Filter HPF", nullptr },  // 10
};

// Right/Side comes before Left/Mid. The first eight rows pair up four apart, so index 1 and index
// 5 are the two thresholds, but from index 11 the pairs sit side by side, again with the right
// first; one fixed offset therefore cannot serve the whole table. Gain runs from -6 to 14, which
// puts 0 dB at 6 / 20 = 0.3 of the travel rather than in the middle, and Harmonics reaches 0 at 23
// / 38, about 0.61.
const ParameterDescriptor VariMuCompressorParameterTable[VariMuCompressorParameterCount] = {
    { 0, -6.0f, 14.0f, "Right/Side Gain", "dB" },  // 0
    { 0, 0.0f, 10.0f, "Right/Side Threshold", "" },  // 1
    { 0, 0.0f, 10.0f, "Right/Side DC Threshold", "" },  // 2
    { 2, 0.0f, 5.0f, "Right/Side Mode", "" },  // 3
    { 0, -6.0f, 14.0f, "Left/Mid Gain", "dB" },  // 4
    { 0, 0.0f, 10.0f, "Left/Mid Threshold", "" },  // 5
    { 0, 0.0f, 10.0f, "Left/Mid DC Threshold", "" },  // 6
    { 2, 0.0f, 5.0f, "Left/Mid Mode", "" },  // 7
    { 0, 0.0f, 100.0f, "Parallel Mix", "%" },  // 8
    { 0, -15.0f, 15.0f, "Level", "dB" },  // 9
    { 2, 0.0f, 1.0f, "Lat-Vert On/Off", "" },  // 10
    { 0, 30.0f, 480.0f, "Sidechain Right/Side", "Hz" },  // 11
    { 0, 30.0f, 480.0f, "Sidechain Left/Mid", "Hz" },  // 12
    { 0, -15.0f, 15.0f, "Right/Side Level", "dB" },  // 13
    { 0, -15.0f, 15.0f, "Left/Mid Level", "dB" },  // 14
    { 2, 0.0f, 2.0f, "Model", nullptr },  // 15
    { 0, -36.0f, 0.0f, "Meter calibration", "dB" },  // 16
    { 0, 0.0f, 24.0f, "Fondo scala meter", "dB" },  // 17
    { 2, 0.0f, 1.0f, "Oversampling", nullptr },  // 18
    { 2, 0.0f, 1.0f, "Stereo Link", nullptr },  // 19
    { 0, -23.0f, 15.0f, "Harmonics", nullptr },  // 20
};

// Apart from the two level rows, the values are switch positions, not frequencies or gains, and
// the reader of the value has to translate them. A range of 0 to 10 means eleven positions, so a
// normalised 0.52 becomes 5.2 and rounds to position 5, the centre. Extending a switch changes the
// upper end, which also shifts the normalised place of the existing positions: position 5 would
// move from 0.5 to 5 / 11.
const ParameterDescriptor SteppedBroadcastEQParameterTable[SteppedBroadcastEQParameterCount] = {
    { 2, 0.0f, 2.0f, "High Freq", nullptr },  // 0
    { 2, 0.0f, 10.0f, "High Gain", nullptr },  // 1
    { 2, 0.0f, 10.0f, "Mid Freq", nullptr },  // 2
    { 2, 0.0f, 10.0f, "Mid Gain", nullptr },  // 3
    { 2, 0.0f, 2.0f, "Mid Q", nullptr },  // 4
    { 2, 0.0f, 2.0f, "Low Freq", nullptr },  // 5
    { 2, 0.0f, 10.0f, "Low Gain", nullptr },  // 6
    { 2, 0.0f, 3.0f, "HPF", nullptr },  // 7
    { 2, 0.0f, 4.0f, "LPF", nullptr },  // 8
    { 0, -10.0f, 10.0f, "In Gain", "dB" },  // 9
    { 0, -10.0f, 10.0f, "Out Level", "dB" },  // 10
    { 2, 0.0f, 1.0f, "Oversampling", nullptr },  // 11
};

// Main controls take indexes 0 to 4 and their side counterparts 5 to 9, five apart. The pairs are
// not the same kind, though: Input and Output drop to -1000 at the bottom, which as a decibel
// value is too small for a float gain and ends up as 0, while Side Input and Side Output stop at
// -48 and -36 dB and still pass signal. Output has its 0 dB point at 36 / 48 = 0.75. Oversampling
// has three positions here, against two in several other tables.
const ParameterDescriptor FetCompressorParameterTable[FetCompressorParameterCount] = {
    { 3, -48.0f, 0.0f, "Input", "dB" },  // 0
    { 3, -36.0f, 12.0f, "Output", "dB" },  // 1
    { 0, 0.0f, 7.0f, "Attack", "" },  // 2
    { 0, 0.0f, 7.0f, "Release", "" },  // 3
    { 2, 0.0f, 4.0f, "Ratio", "" },  // 4
    { 0, -48.0f, 0.0f, "Side Input", "dB" },  // 5
    { 0, -36.0f, 12.0f, "Side Output", "dB" },  // 6
    { 0, 0.0f, 7.0f, "Side Attack", "" },  // 7
    { 0, 0.0f, 7.0f, "Side Release", "" },  // 8
    { 2, 0.0f, 4.0f, "Side Ratio", "" },  // 9
    { 2, 0.0f, 1.0f, "Mode", "" },  // 10
    { 0, 0.0f, 100.0f, "Parallel", "%" },  // 11
    { 0, -36.0f, 0.0f, "Meter calibration", "dB" },  // 12
    { 0, 0.0f, 24.0f, "Fondo scala meter", "dB" },  // 13
    { 2, 0.0f, 1.0f, "Mid Solo", "" },  // 14
    { 2, 0.0f, 1.0f, "Side Solo", "" },  // 15
    { 2, 0.0f, 2.0f, "Revision", "" },  // 16
    { 0, -15.0f, 15.0f, "Master In Level", "dB" },  // 17
    { 0, -15.0f, 15.0f, "Master Output", "dB" },  // 18
    { 0, -15.0f, 15.0f, "Harmonics", nullptr },  // 19
    { 0, 0.0f, 15.0f, "LF Sens", "dB" },  // 20
    { 2, 0.0f, 2.0f, "Oversampling", nullptr },  // 21
    { 2, 0.0f, 1.0f, "Out level post-parallel", nullptr },  // 22
};

// Console rows come first, tape rows start at Tape Power, index 9, and the meter scaling and
// oversampling rows close the table. Mix Level is the one row with the -1000 bottom; it meets 0 dB
// at 24 / 30 = 0.8, whereas the tape levels, running from -24 to 24, meet it at 0.5. Instance
// count offers sixteen positions counted from 0, so a value of 0 is a valid choice and not a
// missing one.
const ParameterDescriptor ConsoleTapeParameterTable[ConsoleTapeParameterCount] = {
    { 2, 0.0f, 1.0f, "Console Power", nullptr },  // 0
    { 2, 0.0f, 2.0f, "Console model", nullptr },  // 1
    { 0, -6.0f, 6.0f, "Input Trim", "dB" },  // 2
    { 2, 0.0f, 1.0f, "Mic Pre On/Off", nullptr },  // 3
    { 3, -24.0f, 6.0f, "Mix Level", "dB" },  // 4
    { 2, 0.0f, 1.0f, "Tolerance On/Off", nullptr },  // 5
    { 2, 0.0f, 15.0f, "Instance count", nullptr },  // 6
    { 2, 0.0f, 1.0f, "Meter Input VU/PPM", nullptr },  // 7
    { 2, 0.0f, 1.0f, "Meter Output VU/PPM", nullptr },  // 8
    { 2, 0.0f, 1.0f, "Tape Power", nullptr },  // 9
    { 0, -24.0f, 24.0f, "Rec Level", "dB" },  // 10
    { 0, -24.0f, 24.0f, "Play Back Level", "dB" },  // 11
    { 2, 0.0f, 2.0f, "Tape Speed", nullptr },  // 12
    { 2, 0.0f, 1.0f, "Bias", nullptr },  // 13
    { 0, 0.0f, 100.0f, "Wow Flutter", nullptr },  // 14
    { 2, 0.0f, 1.0f, "Meter Tape VU/PPM", nullptr },  // 15
    { 2, 0.0f, 1.0f, "Meter Tape In/Out", nullptr },  // 16
    { 0, -36.0f, 0.0f, "Meter calibration", "dB" },  // 17
    { 0, 0.0f, 24.0f, "Fondo scala meter", "dB" },  // 18
    { 2, 0.0f, 1.0f, "Oversampling", nullptr },  // 19
};

// The rows from 0 to 1 carry knob positions, so plain and normalised values coincide and the
// translation to a frequency or gain lies with the reader. Bands differ in length: the high and
// low bands have three rows, the two mid bands four because of their Q switch. Power therefore
// sits at 3, 7, 11 and 14, and a loop over bands with one stride would hit the wrong rows. Level
// is a true decibel range, with 0.75 giving 8 dB.
const ParameterDescriptor ConsolePreampEQParameterTable[ConsolePreampEQParameterCount] = {
    { 0, 0.0f, 1.0f, "Gain", "dB" },  // 0
    { 0, 0.0f, 1.0f, "High Freq", nullptr },  // 1
    { 0, 0.0f, 1.0f, "High Gain", nullptr },  // 2
    { 2, 0.0f, 1.0f, "High Power", nullptr },  // 3
    { 0, 0.0f, 1.0f, "Mid1 Freq", nullptr },  // 4
    { 0, 0.0f, 1.0f, "Mid1 Gain", nullptr },  // 5
    { 2, 0.0f, 1.0f, "Mid1 Q", nullptr },  // 6
    { 2, 0.0f, 1.0f, "Mid1 Power", nullptr },  // 7
    { 0, 0.0f, 1.0f, "Mid2 Freq", nullptr },  // 8
    { 0, 0.0f, 1.0f, "Mid2 Gain", nullptr },  // 9
    { 2, 0.0f, 1.0f, "Mid2 Q", nullptr },  // 10
    { 2, 0.0f, 1.0f, "Mid2 Power", nullptr },  // 11
    { 0, 0.0f, 1.0f, "Low Freq", nullptr },  // 12
    { 0, 0.0f, 1.0f, "Low Gain", nullptr },  // 13
    { 2, 0.0f, 1.0f, "Low Power", nullptr },  // 14
    { 0, 0.0f, 1.0f, "HPF Freq", nullptr },  // 15
    { 2, 0.0f, 1.0f, "HPF Mute", nullptr },  // 16
    { 0, 0.0f, 1.0f, "LPF Freq", nullptr },  // 17
    { 2, 0.0f, 1.0f, "LPF Mute", nullptr },  // 18
    { 2, 0.0f, 4.0f, "Cue", nullptr },  // 19
    { 2, 0.0f, 1.0f, "Phase", nullptr },  // 20
    { 2, 0.0f, 1.0f, "EQ Power", nullptr },  // 21
    { 0, -16.0f, 16.0f, "Level", "dB" },  // 22
    { 2, 0.0f, 1.0f, "Oversampling", nullptr },  // 23
};

// Dry and Wet are two independent percentages, not one crossfade, so both can be at 100 together.
// The four-band enhancer further down has the same controls except Model, but in another order:
// Wet is index 2 here and 3 there, and Compression is 4 here and 2 there. Values must not be
// copied between the two by index.
const ParameterDescriptor ZorHalvoricParameterTable[ZorHalvoricParameterCount] = {
    { 2, 0.0f, 1.0f, "Model", nullptr },  // 0
    { 0, 0.0f, 100.0f, "Dry", "%" },  // 1
    { 0, 0.0f, 100.0f, "Wet", "%" },  // 2
    { 2, 0.0f, 1.0f, "Vocal Mod", nullptr },  // 3
    { 0, 0.0f, 100.0f, "Compression", "%" },  // 4
    { 0, -15.0f, 15.0f, "Level", "dB" },  // 5
};

// The two decibel rows lead, which shifts the bands against the console preamp table: High Freq is
// index 2 here and 1 there. High and low bands have a Mode switch and take four rows, the mid
// bands take three. Power is thus three rows after Freq in the outer bands, at 5 and 15, but two
// rows after it in the mids, at 8 and 11. Frequencies and band gains are positions from 0 to 1.
const ParameterDescriptor FourBandConsoleEQParameterTable[FourBandConsoleEQParameterCount] = {
    { 0, -15.0f, 15.0f, "Gain", "dB" },  // 0
    { 0, -15.0f, 15.0f, "Out Level", "dB" },  // 1
    { 0, 0.0f, 1.0f, "High Freq", nullptr },  // 2
    { 0, 0.0f, 1.0f, "High Gain", nullptr },  // 3
    { 2, 0.0f, 1.0f, "High Mode", nullptr },  // 4
    { 2, 0.0f, 1.0f, "High Power", nullptr },  // 5
    { 0, 0.0f, 1.0f, "Mid1 Freq", nullptr },  // 6
    { 0, 0.0f, 1.0f, "Mid1 Gain", nullptr },  // 7
    { 2, 0.0f, 1.0f, "Mid1 Power", nullptr },  // 8
    { 0, 0.0f, 1.0f, "Mid2 Freq", nullptr },  // 9
    { 0, 0.0f, 1.0f, "Mid2 Gain", nullptr },  // 10
    { 2, 0.0f, 1.0f, "Mid2 Power", nullptr },  // 11
    { 0, 0.0f, 1.0f, "Low Freq", nullptr },  // 12
    { 0, 0.0f, 1.0f, "Low Gain", nullptr },  // 13
    { 2, 0.0f, 1.0f, "Low Mode", nullptr },  // 14
    { 2, 0.0f, 1.0f, "Low Power", nullptr },  // 15
    { 2, 0.0f, 1.0f, "BPF Power", nullptr },  // 16
    { 2, 0.0f, 4.0f, "Cue", nullptr },  // 17
    { 2, 0.0f, 1.0f, "Oversampling", nullptr },  // 18
};

// Side rows repeat the main ones five further on, so Release is 3 and Side Release is 8. Attack,
// Ratio and Release are positions from 0 to 1 without a unit, not times or ratios. Sidechain
// starts at 0 Hz, unlike the 30 Hz of the vari-mu table, so a reader that divides by the frequency
// or takes its logarithm must handle zero. The same 0.5 means 240 Hz here and 255 Hz there.
const ParameterDescriptor VcaBusCompressorParameterTable[VcaBusCompressorParameterCount] = {
    { 0, -15.0f, 15.0f, "Threshold", "dB" },  // 0
    { 0, 0.0f, 1.0f, "Attack", "" },  // 1
    { 0, 0.0f, 1.0f, "Ratio", "" },  // 2
    { 0, 0.0f, 1.0f, "Release", "" },  // 3
    { 0, -15.0f, 15.0f, "Make-up", "dB" },  // 4
    { 0, -15.0f, 15.0f, "Side Threshold", "dB" },  // 5
    { 0, 0.0f, 1.0f, "Side Attack", "" },  // 6
    { 0, 0.0f, 1.0f, "Side Ratio", "" },  // 7
    { 0, 0.0f, 1.0f, "Side Release", "" },  // 8
    { 0, -15.0f, 15.0f, "Side Make-up", "dB" },  // 9
    { 0, -15.0f, 15.0f, "Gain", "dB" },  // 10
    { 2, 0.0f, 1.0f, "Mode", "" },  // 11
    { 0, 0.0f, 480.0f, "Sidechain", "Hz" },  // 12
    { 0, 0.0f, 100.0f, "Parallel", "%" },  // 13
    { 0, -15.0f, 15.0f, "Output", "dB" },  // 14
    { 0, -36.0f, 0.0f, "Meter calibration", "dB" },  // 15
    { 0, 0.0f, 24.0f, "Fondo scala meter", "dB" },  // 16
    { 0, -24.0f, 0.0f, "Fondo scala gain reduction", "dB" },  // 17
    { 2, 0.0f, 1.0f, "Mid Solo", "" },  // 18
    { 2, 0.0f, 1.0f, "Side Solo", "" },  // 19
};

const ParameterDescriptor MultiHeadDrumEchoParameterTable[MultiHeadDrumEchoParameterCount] = {
    { 0, -15.0f, 15.0f, "In Level", "dB" },  // 0
    { 0, 0.0f, 10.0f, "Mix", nullptr },  // 1
    { 0, -15.0f, 15.0f, "Out Level", "dB" },  // 2
    { 1, 0.07f, 1.3f, "Time", "s" },  // 3
    { 2, 0.0f, 10.0f, "sync_speed", nullptr },  // 4
    { 2, 0.0f, 1.0f, "sync_onoff", nullptr },  // 5
    { 0, 0.0f, 10.0f, "Feedback Top", nullptr },  // 6
    { 2, 0.0f, 2.0f, "Selector Top", nullptr },  // 7
    { 2, 0.0f, 1.0f, "Play 1 Top", nullptr },  // 8
    { 2, 0.0f, 1.0f, "Play 2 Top", nullptr },  // 9
    { 2, 0.0f, 1.0f, "Play 3 Top", nullptr },  // 10
    { 2, 0.0f, 1.0f, "Play 4 Top", nullptr },  // 11
    { 2, 0.0f, 1.0f, "Rec 1 Top", nullptr },  // 12
    { 2, 0.0f, 1.0f, "Rec 2 Top", nullptr },  // 13
    { 2, 0.0f, 1.0f, "Rec 3 Top", nullptr },  // 14
    { 2, 0.0f, 1.0f, "Rec 4 Top", nullptr },  // 15
    { 1, 0.5f, 2.0f, "2nd Time Mult", "x" },  // 16
    { 0, 0.0f, 10.0f, "Feedback Bot", nullptr },  // 17
    { 2, 0.0f, 2.0f, "Selector Bot", nullptr },  // 18
    { 2, 0.0f, 1.0f, "Play 1 Bot", nullptr },  // 19
    { 2, 0.0f, 1.0f, "Play 2 Bot", nullptr },  // 20
    { 2, 0.0f, 1.0f, "Play 3 Bot", nullptr },  // 21
    { 2, 0.0f, 1.0f, "Play 4 Bot", nullptr },  // 22
    { 2, 0.0f, 1.0f, "Rec 1 Bot", nullptr },  // 23
    { 2, 0.0f, 1.0f, "Rec 2 Bot", nullptr },  // 24
    { 2, 0.0f, 1.0f, "Rec 3 Bot", nullptr },  // 25
    { 2, 0.0f, 1.0f, "Rec 4 Bot", nullptr },  // 26
    { 0, -10.0f, 10.0f, "Tone", nullptr },  // 27
    { 2, 0.0f, 2.0f, "Stereo Mode", nullptr },  // 28
    { 0, 0.0f, 10.0f, "Wow", nullptr },  // 29
    { 2, 0.0f, 1.0f, "EQon", nullptr },  // 30
    { 0, -15.0f, 15.0f, "EQ1 Gain", nullptr },  // 31
    { 1, 40.0f, 5000.0f, "EQ1 Freq", nullptr },  // 32
    { 4, 0.2f, 20.0f, "EQ1 Q", nullptr },  // 33
    { 0, -15.0f, 15.0f, "EQ2 Gain", nullptr },  // 34
    { 1, 200.0f, 20000.0f, "EQ2 Freq", nullptr },  // 35
    { 4, 0.2f, 20.0f, "EQ2 Q", nullptr },  // 36
    { 2, 0.0f, 1.0f, "Stereo hide/show", nullptr },  // 37
    { 0, 0.0f, 10.0f, "Noise", nullptr },  // 38
};

// The order must match the switch in OpticalLeveler::apply_(). That code uses some rows by
// normalised position and others by plain value, which decides what a range edit does. Gain at 50
// is 0.5 and gives 28 * 0.5 - 5.8 = 8.2 dB, whatever the range is called. The Hz range of
// Sidechain is likewise a position: 240 becomes 0.5, which sets the filter near 147 Hz. The input,
// output, meter and time constant rows are used as plain values, so new ends there change the
// sound or the display directly.
const ParameterDescriptor OpticalLevelerParameterTable[OpticalLevelerParameterCount] = {
    { 0, 0.0f, 100.0f, "Gain", nullptr },  // 0
    { 0, 0.0f, 100.0f, "Peak Reduction", nullptr },  // 1
    { 2, 0.0f, 1.0f, "Comp/Limit", nullptr },  // 2
    { 0, 0.0f, 100.0f, "Side Gain", nullptr },  // 3
    { 0, 0.0f, 100.0f, "Side Peak Reduction", nullptr },  // 4
    { 2, 0.0f, 1.0f, "Side Comp/Limit", nullptr },  // 5
    { 2, 0.0f, 1.0f, "Model", "" },  // 6
    { 0, -15.0f, 15.0f, "In Level", "dB" },  // 7
    { 2, 0.0f, 1.0f, "Mid-Side Mode", "" },  // 8
    { 0, 0.0f, 480.0f, "Sidechain", "Hz" },  // 9
    { 0, 0.0f, 100.0f, "Parallel", "%" },  // 10
    { 0, -15.0f, 15.0f, "Output", "dB" },  // 11
    { 0, -36.0f, 0.0f, "Meter calibration", "dB" },  // 12
    { 0, 0.0f, 24.0f, "Fondo scala meter", "dB" },  // 13
    { 0, -15.0f, 15.0f, "Harmonics", nullptr },  // 14
    { 2, 0.0f, 1.0f, "Mid Solo", "" },  // 15
    { 2, 0.0f, 1.0f, "Side Solo", "" },  // 16
    { 2, 0.0f, 2.0f, "Oversampling", nullptr },  // 17
    { 0, -1.0f, 1.0f, "Time Constant modifier", nullptr },  // 18
};

// Tap switches follow a pattern: the assign row of left tap t is 8 + 2 * (t - 1), its on/off row
// comes next, and the right channel adds 12. Tap3R on/off is therefore 8 + 4 + 1 + 12 = 25. Regen
// HiCut is exponential with 3000 Hz at its midpoint. Delay Fixed is linear and not stepped, so
// values between whole numbers can arrive. The input and output levels reach 0 dB at 28 / 46,
// about 0.61.
const ParameterDescriptor StereoTappedDelayParameterTable[StereoTappedDelayParameterCount] = {
    { 0, -28.0f, 18.0f, "In Level", "dB" },  // 0
    { 2, 0.0f, 1.0f, "Input Mode", nullptr },  // 1
    { 0, 0.0f, 100.0f, "DryL", "%" },  // 2
    { 0, 0.0f, 100.0f, "DryR", "%" },  // 3
    { 0, 0.0f, 100.0f, "WetL", "%" },  // 4
    { 0, 0.0f, 100.0f, "WetR", "%" },  // 5
    { 0, -28.0f, 18.0f, "Out Level", "dB" },  // 6
    { 0, 0.0f, 100.0f, "Age", "%" },  // 7
    { 2, 0.0f, 1.0f, "Tap1L Assing", nullptr },  // 8
    { 2, 0.0f, 1.0f, "Tap1L on/off", nullptr },  // 9
    { 2, 0.0f, 1.0f, "Tap2L Assing", nullptr },  // 10
    { 2, 0.0f, 1.0f, "Tap2L on/off", nullptr },  // 11
    { 2, 0.0f, 1.0f, "Tap3L Assing", nullptr },  // 12
    { 2, 0.0f, 1.0f, "Tap3L on/off", nullptr },  // 13
    { 2, 0.0f, 1.0f, "Tap4L Assing", nullptr },  // 14
    { 2, 0.0f, 1.0f, "Tap4L on/off", nullptr },  // 15
    { 2, 0.0f, 1.0f, "Tap5L Assing", nullptr },  // 16
    { 2, 0.0f, 1.0f, "Tap5L on/off", nullptr },  // 17
    { 2, 0.0f, 1.0f, "Tap6L Assing", nullptr },  // 18
    { 2, 0.0f, 1.0f, "Tap6L on/off", nullptr },  // 19
    { 2, 0.0f, 1.0f, "Tap1R Assing", nullptr },  // 20
    { 2, 0.0f, 1.0f, "Tap1R on/off", nullptr },  // 21
    { 2, 0.0f, 1.0f, "Tap2R Assing", nullptr },  // 22
    { 2, 0.0f, 1.0f, "Tap2R on/off", nullptr },  // 23
    { 2, 0.0f, 1.0f, "Tap3R Assing", nullptr },  // 24
    { 2, 0.0f, 1.0f, "Tap3R on/off", nullptr },  // 25
    { 2, 0.0f, 1.0f, "Tap4R Assing", nullptr },  // 26
    { 2, 0.0f, 1.0f, "Tap4R on/off", nullptr },  // 27
    { 2, 0.0f, 1.0f, "Tap5R Assing", nullptr },  // 28
    { 2, 0.0f, 1.0f, "Tap5R on/off", nullptr },  // 29
    { 2, 0.0f, 1.0f, "Tap6R Assing", nullptr },  // 30
    { 2, 0.0f, 1.0f, "Tap6R on/off", nullptr },  // 31
    { 2, 0.0f, 1.0f, "Regeneration on/off", nullptr },  // 32
    { 0, 0.0f, 100.0f, "Quantize", "%" },  // 33
    { 0, 0.0f, 100.0f, "Regen Level", "%" },  // 34
    { 1, 900.0f, 10000.0f, "Regen HiCut", "Hz" },  // 35
    { 2, 0.0f, 3.0f, "Regen Tap", nullptr },  // 36
    { 2, 0.0f, 2.0f, "Stereo Mode", nullptr },  // 37
    { 2, 0.0f, 2.0f, "Delay Mode", nullptr },  // 38
    { 2, 0.0f, 10.0f, "Delay Sync Division", nullptr },  // 39
    { 0, 1.0f, 5.0f, "Delay Fixed", nullptr },  // 40
    { 0, 0.0f, 100.0f, "Delay CV Mix", nullptr },  // 41
    { 1, 0.04f, 10.0f, "Delay Sweep", nullptr },  // 42
    { 0, 0.0f, 100.0f, "Delay Mod", nullptr },  // 43
};

// Most sections open with Power, Solo and Model, but the limiter has no Model row, and the rows
// from 64 on add controls outside their sections, such as Mic Pre HPF at 66. Compr LF Sens runs
// from 0 down to -15, so its lower end is the larger number: turning it up lowers the value, and
// passing the two ends unsorted to std::clamp would be undefined. Mic Gain is the one bipolar row
// in these tables, and the two Master faders are the ones using the split kind.
const ParameterDescriptor ZorVocalProcessorParameterTable[ZorVocalProcessorParameterCount] = {
    { 2, 0.0f, 1.0f, "Mic Pre Power", nullptr },  // 0
    { 2, 0.0f, 1.0f, "Mic Pre Solo", nullptr },  // 1
    { 2, 0.0f, 4.0f, "Mic Pre Model", nullptr },  // 2
    { 5, -30.0f, 15.0f, "Mic Gain", "dB" },  // 3
    { 2, 0.0f, 1.0f, "Mic Phase", nullptr },  // 4
    { 0, -15.0f, 15.0f, "Mic Level", "dB" },  // 5
    { 2, 0.0f, 1.0f, "Tape Power", nullptr },  // 6
    { 2, 0.0f, 1.0f, "Tape Solo", nullptr },  // 7
    { 2, 0.0f, 9.0f, "Tape Model", nullptr },  // 8
    { 0, 0.0f, 24.0f, "Tape Amount", nullptr },  // 9
    { 0, 0.0f, 10.0f, "Tape Blend", nullptr },  // 10
    { 0, -15.0f, 15.0f, "Tape Level", "dB" },  // 11
    { 2, 0.0f, 1.0f, "Enhancer Power", nullptr },  // 12
    { 2, 0.0f, 1.0f, "Enhancer Solo", nullptr },  // 13
    { 2, 0.0f, 4.0f, "Enhancer Model", nullptr },  // 14
    { 0, 0.0f, 10.0f, "Enhancer Amount", nullptr },  // 15
    { 0, -15.0f, 15.0f, "Enhancer Level", "dB" },  // 16
    { 2, 0.0f, 1.0f, "MultiB Power", nullptr },  // 17
    { 2, 0.0f, 1.0f, "MultiB Solo", nullptr },  // 18
    { 2, 0.0f, 5.0f, "MultiB Model", nullptr },  // 19
    { 0, 0.0f, 15.0f, "De-box Amount", "dB" },  // 20
    { 1, 200.0f, 1000.0f, "De-box Freq", "Hz" },  // 21
    { 0, 0.0f, 15.0f, "De-esser Amount", "dB" },  // 22
    { 1, 2000.0f, 10000.0f, "De-esser Freq", "Hz" },  // 23
    { 0, -15.0f, 15.0f, "MultiB Level", "dB" },  // 24
    { 2, 0.0f, 1.0f, "Compr Power", nullptr },  // 25
    { 2, 0.0f, 1.0f, "Compr Solo", nullptr },  // 26
    { 2, 0.0f, 4.0f, "Compr Model", nullptr },  // 27
    { 0, 0.0f, 24.0f, "Compr Amount", "dB" },  // 28
    { 0, -10.0f, 10.0f, "Compr Time", nullptr },  // 29
    { 0, 0.0f, -15.0f, "Compr LF Sens", "dB" },  // 30
    { 0, -15.0f, 15.0f, "Compr Level", "dB" },  // 31
    { 2, 0.0f, 1.0f, "EQ Power", nullptr },  // 32
    { 2, 0.0f, 1.0f, "EQ Solo", nullptr },  // 33
    { 2, 0.0f, 6.0f, "EQ Model", nullptr },  // 34
    { 1, 20.0f, 300.0f, "EQ Low Cut", "Hz" },  // 35
    { 0, -15.0f, 15.0f, "EQ Low Gain", "dB" },  // 36
    { 1, 50.0f, 400.0f, "EQ Low Freq", "Hz" },  // 37
    { 0, -15.0f, 15.0f, "EQ Mid Gain", "dB" },  // 38
    { 1, 200.0f, 5000.0f, "EQ Mid Freq", "Hz" },  // 39
    { 0, -15.0f, 15.0f, "EQ High Gain", "dB" },  // 40
    { 1, 1500.0f, 16000.0f, "EQ High Freq", "Hz" },  // 41
    { 0, -15.0f, 15.0f, "EQ Level", "dB" },  // 42
    { 2, 0.0f, 1.0f, "Space Power", nullptr },  // 43
    { 2, 0.0f, 1.0f, "Space Solo", nullptr },  // 44
    { 2, 0.0f, 24.0f, "Space Model", nullptr },  // 45
    { 0, 0.0f, 10.0f, "Space Amount", nullptr },  // 46
    { 0, -10.0f, 10.0f, "Space Wide", nullptr },  // 47
    { 0, -10.0f, 10.0f, "Space Tone", nullptr },  // 48
    { 0, -15.0f, 15.0f, "Space Level", "dB" },  // 49
    { 2, 0.0f, 1.0f, "Delay Power", nullptr },  // 50
    { 2, 0.0f, 1.0f, "Delay Solo", nullptr },  // 51
    { 2, 0.0f, 6.0f, "Delay Model", nullptr },  // 52
    { 0, 0.0f, 10.0f, "Delay Amount", nullptr },  // 53
    { 1, 0.07f, 1.3f, "Delay Time", "sec" },  // 54
    { 2, 0.0f, 10.0f, "sync_speed", nullptr },  // 55
    { 2, 0.0f, 1.0f, "Delay Sync on/off", nullptr },  // 56
    { 0, -15.0f, 15.0f, "Delay Level", "dB" },  // 57
    { 2, 0.0f, 1.0f, "Limiter Power", nullptr },  // 58
    { 2, 0.0f, 1.0f, "Limiter Solo", nullptr },  // 59
    { 0, -27.0f, 0.0f, "Limiter Threshold", "dB" },  // 60
    { 10, -48.0f, 6.0f, "Master Left", "dB" },  // 61
    { 10, -48.0f, 6.0f, "Master Right", "dB" },  // 62
    { 2, 0.0f, 1.0f, "Master Stereo Mode", nullptr },  // 63
    { 2, 0.0f, 2.0f, "Oversampling", nullptr },  // 64
    { 2, 0.0f, 1.0f, "EQ position", nullptr },  // 65
    { 2, 0.0f, 1.0f, "Mic Pre HPF", nullptr },  // 66
    { 0, 0.0f, 0.03f, "Space Depth", "s" },  // 67
    { 2, 0.0f, 1.0f, "EQ HPF onoff", nullptr },  // 68
    { 2, 0.0f, 1.0f, "Debox cue onoff", nullptr },  // 69
    { 2, 0.0f, 1.0f, "De-esser cue onoff", nullptr },  // 70
    { 0, -60.0f, 0.0f, "Expander Gate", nullptr },  // 71
    { 0, 10.0f, 200.0f, "Reverb Time mult", "%" },  // 72
};

const ParameterDescriptor ZorTrenzaDSPParameterTable[ZorTrenzaDSPParameterCount] = {
    { 2, 0.0f, 2.0f, "Input Mode", nullptr },  // 0
    { 0, -15.0f, 15.0f, "In Level", "dB" },  // 1
    { 2, 0.0f, 1.0f, "EQon", nullptr },  // 2
    { 0, -15.0f, 15.0f, "EQ1 Gain", nullptr },  // 3
    { 1, 40.0f, 5000.0f, "EQ1 Freq", nullptr },  // 4
    { 4, 0.2f, 20.0f, "EQ1 Q", nullptr },  // 5
    { 0, -15.0f, 15.0f, "EQ2 Gain", nullptr },  // 6
    { 1, 200.0f, 20000.0f, "EQ2 Freq", nullptr },  // 7
    { 4, 0.2f, 20.0f, "EQ2 Q", nullptr },  // 8
    { 0, 0.0f, 100.0f, "Random", nullptr },  // 9
    { 2, 0.0f, 1.0f, "Timeline Sync on/off", nullptr },  // 10
    { 2, 0.0f, 1.0f, "Dual on/off", nullptr },  // 11
    { 0, -100.0f, 100.0f, "Stereo", nullptr },  // 12
    { 0, 0.0f, 100.0f, "Mix", "%" },  // 13
    { 0, -15.0f, 15.0f, "Out Level", "dB" },  // 14
    { 0, 0.3f, 2.3f, "Ensemble1 Speed", "Hz" },  // 15
    { 2, 0.0f, 15.0f, "sync_speed", nullptr },  // 16
    { 2, 0.0f, 1.0f, "sync_speed", nullptr },  // 17
    { 0, -100.0f, 100.0f, "Ensemble1 Speed Env", "%" },  // 18
    { 0, 0.0f, 100.0f, "Ensemble1 Depth", nullptr },  // 19
    { 0, -100.0f, 100.0f, "Ensemble1 Depth Env", nullptr },  // 20
    { 0, -100.0f, 100.0f, "Ensemble1 Shape", nullptr },  // 21
    { 0, 0.0f, 100.0f, "Ensemble1 Amount", nullptr },  // 22
    { 0, -100.0f, 100.0f, "Ensemble1 Amount Env", nullptr },  // 23
    { 0, 0.3f, 2.3f, "Ensemble2 Speed", "Hz" },  // 24
    { 2, 0.0f, 15.0f, "sync_speed", nullptr },  // 25
    { 2, 0.0f, 1.0f, "sync_speed", nullptr },  // 26
    { 0, -100.0f, 100.0f, "Ensemble2 Speed Env", "%" },  // 27
    { 0, 0.0f, 100.0f, "Ensemble2 Depth", nullptr },  // 28
    { 0, -100.0f, 100.0f, "Ensemble2 Depth Env", nullptr },  // 29
    { 0, -100.0f, 100.0f, "Ensemble2 Shape", nullptr },  // 30
    { 0, 0.0f, 100.0f, "Ensemble2 Amount", nullptr },  // 31
    { 0, -100.0f, 100.0f, "Ensemble2 Amount Env", nullptr },  // 32
    { 2, 0.0f, 1.0f, "Dimension1 Mode1", nullptr },  // 33
    { 2, 0.0f, 1.0f, "Dimension1 Mode2", nullptr },  // 34
    { 2, 0.0f, 1.0f, "Dimension1 Mode3", nullptr },  // 35
    { 2, 0.0f, 1.0f, "Dimension1 Mode4", nullptr },  // 36
    { 1, 0.1f, 2.5f, "Dimension1 Speed", "Hz" },  // 37
    { 2, 0.0f, 15.0f, "sync_speed", nullptr },  // 38
    { 2, 0.0f, 1.0f, "sync_speed", nullptr },  // 39
    { 0, -100.0f, 100.0f, "Dimension1 Speed Env", "%" },  // 40
    { 0, 0.0f, 100.0f, "Dimension1 Depth", nullptr },  // 41
    { 0, -100.0f, 100.0f, "Dimension1 Depth Env", nullptr },  // 42
    { 0, -100.0f, 100.0f, "Dimension1 Shape", nullptr },  // 43
    { 0, 0.0f, 100.0f, "Dimension1 Amount", nullptr },  // 44
    { 0, -100.0f, 100.0f, "Dimension1 Amount Env", nullptr },  // 45
    { 2, 0.0f, 1.0f, "Dimension2 Mode1", nullptr },  // 46
    { 2, 0.0f, 1.0f, "Dimension2 Mode2", nullptr },  // 47
    { 2, 0.0f, 1.0f, "Dimension2 Mode3", nullptr },  // 48
    { 2, 0.0f, 1.0f, "Dimension2 Mode4", nullptr },  // 49
    { 1, 0.1f, 2.5f, "Dimension2 Speed", "Hz" },  // 50
    { 2, 0.0f, 15.0f, "sync_speed", nullptr },  // 51
    { 2, 0.0f, 1.0f, "sync_speed", nullptr },  // 52
    { 0, -100.0f, 100.0f, "Dimension2 Speed Env", "%" },  // 53
    { 0, 0.0f, 100.0f, "Dimension2 Depth", nullptr },  // 54
    { 0, -100.0f, 100.0f, "Dimension2 Depth Env", nullptr },  // 55
    { 0, -100.0f, 100.0f, "Dimension2 Shape", nullptr },  // 56
    { 0, 0.0f, 100.0f, "Dimension2 Amount", nullptr },  // 57
    { 0, -100.0f, 100.0f, "Dimension2 Amount Env", nullptr },  // 58
    { 1, 0.1f, 5.0f, "Symphonic1 Speed", "Hz" },  // 59
    { 2, 0.0f, 15.0f, "sync_speed", nullptr },  // 60
    { 2, 0.0f, 1.0f, "sync_speed", nullptr },  // 61
    { 0, -100.0f, 100.0f, "Symphonic1 Speed Env", "%" },  // 62
    { 0, 0.0f, 100.0f, "Symphonic1 Depth", nullptr },  // 63
    { 0, -100.0f, 100.0f, "Symphonic1 Depth Env", nullptr },  // 64
    { 0, -100.0f, 100.0f, "Symphonic1 Shape", nullptr },  // 65
    { 0, 0.0f, 100.0f, "Symphonic1 Amount", nullptr },  // 66
    { 0, -100.0f, 100.0f, "Symphonic1 Amount Env", nullptr },  // 67
    { 1, 0.1f, 5.0f, "Symphonic2 Speed", "Hz" },  // 68
    { 2, 0.0f, 15.0f, "sync_speed", nullptr },  // 69
    { 2, 0.0f, 1.0f, "sync_speed", nullptr },  // 70
    { 0, -100.0f, 100.0f, "Symphonic2 Speed Env", "%" },  // 71
    { 0, 0.0f, 100.0f, "Symphonic2 Depth", nullptr },  // 72
    { 0, -100.0f, 100.0f, "Symphonic2 Depth Env", nullptr },  // 73
    { 0, -100.0f, 100.0f, "Symphonic2 Shape", nullptr },  // 74
    { 0, 0.0f, 100.0f, "Symphonic2 Amount", nullptr },  // 75
    { 0, -100.0f, 100.0f, "Symphonic2 Amount Env", nullptr },  // 76
    { 2, 0.0f, 1.0f, "Oversampling", nullptr },  // 77
};

// Several labels occur twice: Peak Freq at 6 and 10, Peak Boost at 7 and 11, Boost at 14 and 18,
// Atten at 15 and 19. The index is what tells them apart, so a lookup by label would return the
// wrong control half of the time. Frequency rows hold switch positions, for instance seven for
// High Frequency KCS. Clipper ends at 1 and not at 0, which places 0 at 12 / 13, about 0.92 of its
// travel.
const ParameterDescriptor TVXProgramEQParameterTable[TVXProgramEQParameterCount] = {
    { 2, 0.0f, 1.0f, "HPF/LPF On", nullptr },  // 0
    { 0, -15.0f, 15.0f, "In Level", "dB" },  // 1
    { 0, -15.0f, 15.0f, "Out Level", "dB" },  // 2
    { 0, -12.0f, 1.0f, "Clipper", nullptr },  // 3
    { 2, 0.0f, 1.0f, "Mid On", nullptr },  // 4
    { 0, -12.0f, 12.0f, "Mid Level", "dB" },  // 5
    { 2, 0.0f, 4.0f, "Peak Freq", nullptr },  // 6
    { 0, 0.0f, 10.0f, "Peak Boost", nullptr },  // 7
    { 2, 0.0f, 10.0f, "DP Freq", nullptr },  // 8
    { 0, 0.0f, 10.0f, "DP Boost", nullptr },  // 9
    { 2, 0.0f, 4.0f, "Peak Freq", nullptr },  // 10
    { 0, 0.0f, 10.0f, "Peak Boost", nullptr },  // 11
    { 2, 0.0f, 1.0f, "TVX On", nullptr },  // 12
    { 0, -12.0f, 12.0f, "TVX Level", "dB" },  // 13
    { 0, 0.0f, 10.0f, "Boost", nullptr },  // 14
    { 0, 0.0f, 10.0f, "Atten", nullptr },  // 15
    { 2, 0.0f, 3.0f, "Low CPS", nullptr },  // 16
    { 0, 0.0f, 10.0f, "Bandwidth", nullptr },  // 17
    { 0, 0.0f, 10.0f, "Boost", nullptr },  // 18
    { 0, 0.0f, 10.0f, "Atten", nullptr },  // 19
    { 2, 0.0f, 6.0f, "High Frequency KCS", nullptr },  // 20
    { 2, 0.0f, 2.0f, "Atten Sel", nullptr },  // 21
    { 0, 0.0f, 10.0f, "High Cut", nullptr },  // 22
    { 0, 0.0f, 10.0f, "Low Cut", nullptr },  // 23
    { 2, 0.0f, 1.0f, "Oversampling", nullptr },  // 24
    { 0, -24.0f, 0.0f, "Calibration", nullptr },  // 25
};

// Release is exponential and symmetrical around one second: 0.4 * 2.5 = 1, so the midpoint is 1 s,
// where a linear row would give 1.45 s. Ratio is a knob scale without a unit that includes 0, so
// it cannot be used directly as a divisor. Level tops out at 0 dB and thus can only attenuate.
const ParameterDescriptor FourParameterCompressorParameterTable[FourParameterCompressorParameterCount] = {
    { 0, 0.0f, 36.0f, "Sustain", "dB" },  // 0
    { 1, 0.4f, 2.5f, "Release", "sec" },  // 1
    { 0, 0.0f, 10.0f, "Ratio", nullptr },  // 2
    { 0, -24.0f, 0.0f, "Level", "dB" },  // 3
};

// Shares labels with the console and tape table but neither its indexes nor its ranges. Mix Level
// is a plain linear row from -6 to 6 here, with 0 dB at 0.5 and a bottom that still passes signal;
// there it starts at -24, has the -1000 bottom and meets 0 dB at 0.8. A normalised value saved for
// one is wrong for the other.
const ParameterDescriptor MixBusDSPParameterTable[MixBusDSPParameterCount] = {
    { 2, 0.0f, 2.0f, "Console model", nullptr },  // 0
    { 0, -6.0f, 6.0f, "Input Trim", "dB" },  // 1
    { 0, -6.0f, 6.0f, "Mix Level", "dB" },  // 2
    { 2, 0.0f, 1.0f, "Tolerance On/Off", nullptr },  // 3
    { 2, 0.0f, 1.0f, "VU/PPM", nullptr },  // 4
    { 2, 0.0f, 15.0f, "Instance count", nullptr },  // 5
    { 2, 0.0f, 1.0f, "Power", nullptr },  // 6
    { 2, 0.0f, 1.0f, "Channel/Bus", nullptr },  // 7
    { 0, -36.0f, 0.0f, "Meter calibration", "dB" },  // 8
    { 0, 0.0f, 24.0f, "Fondo scala meter", "dB" },  // 9
};

// The first four rows equal rows 10 to 13 of the console and tape table, but the match ends there:
// index 4 is Noise Level, and Wow/Flutter comes at 6 where that offset would suggest 4. Blend
// stands after Oversampling, so the switch is not the last row. Both tape levels have 0 dB at the
// middle of their travel.
const ParameterDescriptor CakeTapeSimParameterTable[CakeTapeSimParameterCount] = {
    { 0, -24.0f, 24.0f, "Rec Level", "dB" },  // 0
    { 0, -24.0f, 24.0f, "Play Back Level", "dB" },  // 1
    { 2, 0.0f, 2.0f, "Tape Speed", nullptr },  // 2
    { 2, 0.0f, 1.0f, "Bias", nullptr },  // 3
    { 0, 0.0f, 10.0f, "Noise Level", nullptr },  // 4
    { 2, 0.0f, 1.0f, "VU/PPM", nullptr },  // 5
    { 0, 0.0f, 100.0f, "Wow/Flutter", nullptr },  // 6
    { 0, -36.0f, 0.0f, "Meter calibration", "dB" },  // 7
    { 0, 0.0f, 24.0f, "Fondo scala meter", "dB" },  // 8
    { 2, 0.0f, 1.0f, "Oversampling", nullptr },  // 9
    { 0, 0.0f, 100.0f, "Blend", "%" },  // 10
};

// Wet comes after Compression, at index 3, so Dry and Wet are not neighbours as they are in the
// emphasis enhancer below. Vocal Mod is the one switch; the three percentages are linear, so 25 %
// is a normalised 0.25.
const ParameterDescriptor FourBandEnhancerParameterTable[FourBandEnhancerParameterCount] = {
    { 0, 0.0f, 100.0f, "Dry", "%" },  // 0
    { 2, 0.0f, 1.0f, "Vocal Mod", nullptr },  // 1
    { 0, 0.0f, 100.0f, "Compression", "%" },  // 2
    { 0, 0.0f, 100.0f, "Wet", "%" },  // 3
    { 0, -15.0f, 15.0f, "Level", "dB" },  // 4
};

// The shortest of the enhancer layouts, without a switch: leaving out Vocal Mod moves Level from
// index 4 to 3. Level spans 15 dB either way, so a normalised 0.5 is unity and 0.6 is 3 dB.
const ParameterDescriptor EmphasisEnhancerParameterTable[EmphasisEnhancerParameterCount] = {
    { 0, 0.0f, 100.0f, "Dry", "%" },  // 0
    { 0, 0.0f, 100.0f, "Wet", "%" },  // 1
    { 0, 0.0f, 100.0f, "Compression", "%" },  // 2
    { 0, -15.0f, 15.0f, "Level", "dB" },  // 3
};
