// The archive cipher against published RC4 keystreams, and its re-keying blocks.

#include "framework/base/Rc4Cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Turns hex digits into bytes and ignores spaces, so "b2 39" and "b239" both give 0xb2, 0x39.
    // A single digit left over at the end is dropped.
    std::vector<std::uint8_t> fromHex (const std::string& text)
    {
        std::vector<std::uint8_t> bytes;
        std::string digits;
        for (char c : text)
            if (c != ' ')
                digits += c;
        for (std::size_t n = 0; n + 1 < digits.size(); n += 2)
            bytes.push_back (static_cast<std::uint8_t> (std::stoul (digits.substr (n, 2), nullptr, 16)));
        return bytes;
    }

    std::vector<std::uint8_t> bytesOf (const std::string& text)
    {
        return { text.begin(), text.end() };
    }

    // RC4 combines its keystream with the data by XOR, so enciphering zero bytes yields the
    // keystream itself. A period of 0 means that the cipher is never keyed anew.
    std::vector<std::uint8_t> keystream (const std::vector<std::uint8_t>& key, std::size_t length, int period = 0)
    {
        std::vector<std::uint8_t> data (length, 0);
        vq::Rc4Cipher cipher (key.data(), key.size(), period);
        cipher.process (data.data(), data.size());
        return data;
    }
}

TEST (Rc4Cipher, MatchesPublishedKeystreams)
{
    struct Vector { const char* key; std::size_t offset; const char* expected; };

    // Keystream excerpts published for the RC4 cipher (RFC 6229, section 2).
    const Vector vectors[] = {
        { "0102030405", 0, "b2 39 63 05 f0 3d c0 27 cc c3 52 4a 0a 11 18 a8" },
        { "0102030405", 16, "69 82 94 4f 18 fc 82 d5 89 c4 03 a4 7a 0d 09 19" },
        { "0102030405", 240, "28 cb 11 32 c9 6c e2 86 42 1d ca ad b8 b6 9e ae" },
        { "0102030405", 256, "1c fc f6 2b 03 ed db 64 1d 77 df cf 7f 8d 8c 93" },
        { "0102030405", 4096, "ff 25 b5 89 95 99 67 07 e5 1f bd f0 8b 34 d8 75" },
        { "01020304050607", 0, "29 3f 02 d4 7f 37 c9 b6 33 f2 af 52 85 fe b4 6b" },
        { "0102030405060708", 0, "97 ab 8a 1b f0 af b9 61 32 f2 f6 72 58 da 15 a8" },
        { "0102030405060708090a0b0c0d0e0f10", 0, "9a c7 cc 9a 60 9d 1e f7 b2 93 28 99 cd e4 1b 97" },
        { "0102030405060708090a0b0c0d0e0f10", 16, "52 48 c4 95 90 14 12 6a 6e 8a 84 f1 1d 1a 9e 1c" },
        { "0102030405060708090a0b0c0d0e0f10", 240, "06 59 02 e4 b6 20 f6 cc 36 c8 58 9f 66 43 2f 2b" },
        { "ebb46227c6cc8b37641910833222772a", 0, "72 0c 94 b6 3e df 44 e1 31 d9 50 ca 21 1a 5a 30" },
    };

    for (const auto& v : vectors)
    {
        // RC4 cannot jump ahead, so the stream is produced from its start up to the end of the
        // excerpt. Offset 4096 takes 4112 bytes, of which the last 16 are compared.
        const auto stream = keystream (fromHex (v.key), v.offset + 16);
        const std::vector<std::uint8_t> excerpt (stream.begin() + static_cast<long> (v.offset), stream.end());
        EXPECT_EQ (excerpt, fromHex (v.expected)) << "key " << v.key << " offset " << v.offset;
    }
}

TEST (Rc4Cipher, EnciphersTextAsPublished)
{
    struct Vector { const char* key; const char* plain; const char* cipher; };
    const Vector vectors[] = {
        { "Key", "Plaintext", "BBF316E8D940AF0AD3" },
        { "Wiki", "pedia", "1021BF0420" },
        { "Secret", "Attack at dawn", "459448701A190F4FA514250A38D4" },
    };

    for (const auto& v : vectors)
    {
        // The key is the plain characters of the text, without a terminating zero, which would
        // give another keystream.
        const auto key = bytesOf (v.key);
        auto data = bytesOf (v.plain);
        vq::Rc4Cipher cipher (key.data(), key.size(), 0);
        cipher.process (data.data(), data.size());
        EXPECT_EQ (data, fromHex (v.cipher)) << v.key;
    }
}

TEST (Rc4Cipher, ConsecutiveCallsContinueTheKeystream)
{
    const auto key = fromHex ("0102030405060708090a0b0c0d0e0f10");
    const auto whole = keystream (key, 1000);

    vq::Rc4Cipher cipher (key.data(), key.size(), 0);
    std::vector<std::uint8_t> pieces (1000, 0);
    // Neighbouring entries bound one call each: 0 to 1 handles a single byte, 1 to 1 none, and 17
    // to 255 handles 238. Together they cover the 1000 bytes once, in order.
    const std::size_t cuts[] = { 0, 1, 1, 17, 255, 256, 300, 700, 999, 1000 }; // includes empty calls
    for (std::size_t n = 0; n + 1 < std::size (cuts); ++n)
        cipher.process (pieces.data() + cuts[n], cuts[n + 1] - cuts[n]);

    EXPECT_EQ (pieces, whole);
}

TEST (Rc4Cipher, SecondPassWithFreshCipherRestoresTheData)
{
    const auto key = fromHex ("00112233445566778899aabbccddeeff");
    // 4099 is no multiple of 64 or 1000, so with those periods the data ends inside a block.
    std::vector<std::uint8_t> original (4099);
    for (std::size_t n = 0; n < original.size(); ++n)
        original[n] = static_cast<std::uint8_t> (n * 31 + 7);

    for (const int period : { 0, 1, 64, 1000 })
    {
        auto data = original;
        // The temporary cipher is gone after this statement. The second pass has to start from a
        // fresh one, since XOR restores the data only if the same keystream is applied from its
        // beginning.
        vq::Rc4Cipher (key.data(), key.size(), period).process (data.data(), data.size());
        EXPECT_NE (data, original);
        vq::Rc4Cipher (key.data(), key.size(), period).process (data.data(), data.size());
        EXPECT_EQ (data, original) << "period " << period;
    }
}

TEST (Rc4Cipher, RekeyPeriodRepeatsTheFirstBlockOfKeystream)
{
    const auto key = fromHex ("0102030405");
    // The stream without re-keying, of which each period repeats its own first part.
    const auto plain = keystream (key, 600);

    for (const int period : { 1, 7, 256, 512 })
    {
        // Spread over uneven calls so that block edges and call edges do not line up.
        std::vector<std::uint8_t> data (600, 0);
        vq::Rc4Cipher cipher (key.data(), key.size(), period);
        cipher.process (data.data(), 5);
        // The position within a block has to survive from one call to the next: with period 7, the
        // new block begins after the first 2 bytes of this call.
        cipher.process (data.data() + 5, 595);

        // After each full period the cipher starts over from its key. With period 7, byte 16 must
        // equal byte 2 of the plain stream.
        for (std::size_t n = 0; n < data.size(); ++n)
            ASSERT_EQ (data[n], plain[n % static_cast<std::size_t> (period)]) << "period " << period << " byte " << n;
    }
}

TEST (Rc4Cipher, EmptyCallLeavesStateAndEmptyKeyIsUsable)
{
    const auto key = fromHex ("0102030405");
    std::vector<std::uint8_t> data (16, 0);
    // The short period makes a miscounted empty call visible, because it would shift the re-keying
    // points that fall every 3 bytes.
    vq::Rc4Cipher cipher (key.data(), key.size(), 3);
    // With a length of 0 the pointer must not be read, so null is accepted here.
    cipher.process (nullptr, 0);
    cipher.process (data.data(), 0);
    cipher.process (data.data(), data.size());
    EXPECT_EQ (data, keystream (key, 16, 3));

    // No key bytes at all behaves as one zero byte instead of dividing by zero.
    EXPECT_EQ (keystream ({}, 32), keystream ({ 0 }, 32));
}
