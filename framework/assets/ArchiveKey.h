#pragma once

#include <array>
#include <cstdint>

namespace vq
{
    /** The 16-byte key of the skin and sprite archive cipher (used with vq::Rc4Cipher and no
        re-keying). It is derived at run time from the archive-key build setting, so the
        program and the asset tools that encipher the archives always agree on it. Never print
        or store it. */
    std::array<std::uint8_t, 16> getArchiveKey();
}
