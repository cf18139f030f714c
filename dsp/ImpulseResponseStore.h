#pragma once

#include <cstddef>

/** The program's stored impulse responses (all stereo, 44100 Hz), in the format that
    decodeImpulseResponse reads, back to back in one array of 32-bit words followed by two zero
    words (the decoder looks one word past a response's end). tools/impulse-responses makes the
    array and its directory at build time. */
inline constexpr int impulseResponseCount = 25;

/** The rate the stored responses were made at. */
inline constexpr float impulseResponseSampleRate = 44100.0f;

/** One directory entry: where a response starts (words from the start of the store) and how
    many words it takes. Only the offset is needed to decode. */
struct ImpulseResponseDirectoryEntry
{
    int offset;
    int length;
};

/** The directory of impulseResponseCount entries. */
const ImpulseResponseDirectoryEntry* impulseResponseDirectory() noexcept;

/** The store's first word. */
const int* impulseResponseStore() noexcept;

/** Number of words in the store, the two zero words at its end included. */
std::size_t impulseResponseStoreWords() noexcept;

/** The encoded response at index (0 .. impulseResponseCount-1): the store plus its offset. */
const int* storedImpulseResponse (int index) noexcept;
