// The skin archive. By default its digest must match the built archive's, as at start-up.
// With ZOR_FUZZ_ARCHIVE_DIGEST=input the expected digest is the input's own, so that the
// deciphering, the zip reader and every entry's reader are reached (defence in depth behind
// the digest).
#include "FuzzSupport.h"
#include "framework/assets/StuffRepository.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zor::fuzz::initialise();
    const auto file = zor::fuzz::writeScratchFile ("box_main.bin", data, size);

    const auto* mode = std::getenv ("ZOR_FUZZ_ARCHIVE_DIGEST");
    const bool ownDigest = mode != nullptr && std::strcmp (mode, "input") == 0;
    const auto digest = ownDigest ? juce::MD5 (data, size).toHexString() : juce::String ("0123456789abcdef0123456789abcdef");

    vq::StuffRepository repository;
    repository.loadFromFile (file, digest);
    return 0;
}
