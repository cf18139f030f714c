#include "DesignCorrectionData.h"

#if ! defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
 #error "The built-in correction tables are stored little-endian"
#endif

// Both symbols come from DesignCorrectionData.S, which embeds dsp/data/design-correction.bin.
extern "C" const unsigned char zorDesignCorrectionBlob[];
extern "C" const unsigned char zorDesignCorrectionBlobEnd[];

const double* getDesignCorrectionValues() noexcept
{
    // A blob of the wrong size would shift every table: treat it as no data at all.
    const auto bytes = (std::size_t) (zorDesignCorrectionBlobEnd - zorDesignCorrectionBlob);
    if (bytes != designCorrectionValueCount * sizeof (double))
        return nullptr;
    return reinterpret_cast<const double*> (zorDesignCorrectionBlob);
}
