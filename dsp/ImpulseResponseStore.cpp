#include "dsp/ImpulseResponseStore.h"

#if ! defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
 #error "The built-in impulse responses are stored little-endian"
#endif

// The symbols come from ImpulseResponseData.S, which embeds the generated store and directory.
extern "C" const int zorImpulseResponseWords[];
extern "C" const int zorImpulseResponseWordsEnd[];
extern "C" const ImpulseResponseDirectoryEntry zorImpulseResponseDirectory[];

const ImpulseResponseDirectoryEntry* impulseResponseDirectory() noexcept
{
    return zorImpulseResponseDirectory;
}

const int* impulseResponseStore() noexcept
{
    return zorImpulseResponseWords;
}

std::size_t impulseResponseStoreWords() noexcept
{
    return static_cast<std::size_t> (zorImpulseResponseWordsEnd - zorImpulseResponseWords);
}

const int* storedImpulseResponse (int index) noexcept
{
    return zorImpulseResponseWords + zorImpulseResponseDirectory[index].offset;
}
