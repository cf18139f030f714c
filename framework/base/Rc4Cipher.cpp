/*
 * Turns the key into a 256-byte permutation and steps it once per data byte. The permutation, both
 * indices and the byte count stay in the object between calls, so splitting a buffer over several
 * process() calls gives the same bytes as one call.
 */
#include "framework/base/Rc4Cipher.h"

#include <cstring>
#include <utility>

namespace vq
{
    Rc4Cipher::Rc4Cipher (const std::uint8_t* keyData, std::size_t length, int period)
        : rekeyPeriod (period > 0 ? period : 0),
          key (new std::uint8_t[length > 0 ? length : 1]),
          keyLength (length > 0 ? length : 1)
    {
        if (length > 0 && keyData != nullptr)
            std::memcpy (key.get(), keyData, length);
        else
            std::memset (key.get(), 0, keyLength);

        setUpKey_();
    }

    Rc4Cipher::~Rc4Cipher() = default;

    void Rc4Cipher::setUpKey_() noexcept
    {
        for (unsigned int k = 0; k < 256; ++k)
            state[k] = static_cast<std::uint8_t> (k);

        unsigned int jj = 0;

        for (unsigned int k = 0; k < 256; ++k)
        {
            // The key repeats over the 256 steps; the constructor keeps keyLength at 1 or more, so
            // the modulo is always defined.
            jj = (jj + state[k] + key[k % keyLength]) & 0xffu;
            std::swap (state[k], state[jj]);
        }

        i = 0;
        j = 0;
        counter = 0;
    }

    void Rc4Cipher::process (std::uint8_t* data, std::size_t length) noexcept
    {
        for (std::size_t n = 0; n < length; ++n)
        {
            i = (i + 1) & 0xffu;
            j = (j + state[i]) & 0xffu;
            std::swap (state[i], state[j]);
            // Taken before a possible re-key: with a period of 3, the third byte still uses the
            // old state and the fourth gets the first keystream byte again.
            const auto k = state[(state[i] + state[j]) & 0xffu];

            // Only a re-keying cipher needs the count, and it then never exceeds the period.
            if (rekeyPeriod != 0 && ++counter == rekeyPeriod)
                setUpKey_();

            data[n] ^= k;
        }
    }
}
