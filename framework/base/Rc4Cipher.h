#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vq
{
    /** The RC4 stream cipher that protects the skin and sprite archives.

        Enciphering and deciphering are the same operation: process() XORs the keystream into a
        buffer in place, continuing the keystream from the previous call. With a non-zero re-key
        period N the keystream restarts from the key set-up every N bytes, so the data is
        enciphered in blocks of N bytes that each use the first N keystream bytes.

        One object per deciphering job, used by one thread at a time. */
    class Rc4Cipher
    {
    public:
        /** Copies the key and runs the key set-up. An empty key acts as a single zero byte;
            a period of 0 (or below) never restarts the keystream. */
        Rc4Cipher (const std::uint8_t* key, std::size_t keyLength, int rekeyPeriod);
        ~Rc4Cipher();

        Rc4Cipher (const Rc4Cipher&) = delete;
        Rc4Cipher& operator= (const Rc4Cipher&) = delete;

        /** XORs the next `length` keystream bytes into data[0 .. length - 1]. */
        void process (std::uint8_t* data, std::size_t length) noexcept;

    private:
        void setUpKey_() noexcept;

        std::uint8_t state[256] {};
        unsigned int i = 0, j = 0;
        std::int32_t counter = 0;
        std::int32_t rekeyPeriod = 0;
        std::unique_ptr<std::uint8_t[]> key;
        std::size_t keyLength = 0;
    };
}
