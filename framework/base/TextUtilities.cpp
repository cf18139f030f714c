/*
 * Converts between text and binary blocks, sizes and numbers, and cleans or checks UTF-8 from
 * outside. Nothing is kept between calls. Both UTF-8 functions rest on one sequence check, so text
 * that isWellFormedUtf8() accepts passes through textFromOutsideUtf8() without replacements. The
 * number parsers write their result only on success, and the attribute readers build on them to
 * return a fallback instead of an error.
 */
#include "framework/base/TextUtilities.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace vq
{
    namespace
    {
        const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

        // A character outside the alphabet counts as 0, the same as 'A'. It is not skipped, so it
        // still takes up six bits of its group.
        juce::uint32 base64Value (juce::juce_wchar c) noexcept
        {
            if (c >= 'A' && c <= 'Z') return (juce::uint32) (c - 'A');
            if (c >= 'a' && c <= 'z') return (juce::uint32) (c - 'a' + 26);
            if (c >= '0' && c <= '9') return (juce::uint32) (c - '0' + 52);
            if (c == '+') return 62;
            if (c == '/') return 63;
            return 0;
        }

        // One formatting rule for both text lengths: `fewer` drops one decimal everywhere.
        juce::String formatValue (bool allowKilo, bool allowMilli, const juce::String& positivePrefix,
                                  const juce::String& negativePrefix, float value, int fewer)
        {
            // Zero has a fixed form in both lengths. Without this it would count as below 1 and
            // come out in the milli form where that is allowed.
            if (value == 0.0f)
                return positivePrefix + "0.0";

            const auto& prefix = value < 0.0f ? negativePrefix : positivePrefix;
            const float v = std::abs (value);

            auto fixed = [] (float x, int decimals)
            {
                // The short form can ask for -1 decimals; that and 0 both give a rounded whole
                // number.
                return decimals > 0 ? juce::String (x, decimals) : juce::String (juce::roundToInt (x));
            };

            if (allowMilli && v < 1.0f)
            {
                const float milli = v * 1000.0f;
                // Keeps about three digits: 0.005 gives "5.00 m", 0.05 gives "50.0 m" and 0.5
                // gives "500 m". The short form gives "5.0 m", "50 m" and "500 m".
                const int decimals = v < 0.01f ? 2 : (v < 0.1f ? 1 : 0);
                return prefix + fixed (milli, decimals - fewer) + " m";
            }

            if (allowKilo && v >= 1000.0f)
            {
                // 1500 gives "1.50 k" and 15000 gives "15.0 k"; in the short form "1.5 k" and "15
                // k".
                const float kilo = v / 1000.0f;
                return prefix + fixed (kilo, (v >= 10000.0f ? 1 : 2) - fewer) + " k";
            }

            // The range is chosen before rounding, so 999.6 gives "1000" and not "1.00 k". Values
            // below 1 get here only when the milli form is not allowed: 0.5 then gives "0.500".
            const int decimals = v < 1.0f ? 3 : (v < 10.0f ? 2 : (v < 100.0f ? 1 : 0));
            return prefix + fixed (v, decimals - fewer);
        }
    }

    juce::String base64Encode (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        const auto size = data.getSize();

        // Built as plain characters and turned into a String once: appending to a String
        // measures it again every time, which made large blocks quadratic.
        std::string text;
        // Each started group of 3 bytes takes 4 characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
        text.reserve ((size + 2) / 3 * 4);

        for (size_t n = 0; n < size; n += 3)
        {
            const auto remaining = size - n;
            // The first byte goes to the top of a 24-bit group and missing bytes stay zero. The
            // single byte 0x4d makes 0x4d0000, whose upper two sextets are 19 and 16, giving
            // "TQ==".
            juce::uint32 group = (juce::uint32) bytes[n] << 16;
            if (remaining > 1) group |= (juce::uint32) bytes[n + 1] << 8;
            if (remaining > 2) group |= (juce::uint32) bytes[n + 2];

            text += base64Alphabet[(group >> 18) & 63];
            text += base64Alphabet[(group >> 12) & 63];
            text += remaining > 1 ? base64Alphabet[(group >> 6) & 63] : '=';
            text += remaining > 2 ? base64Alphabet[group & 63] : '=';
        }

        return juce::String (text.data(), text.size());
    }

    void base64Decode (juce::MemoryBlock& destination, const juce::String& text)
    {
        destination.reset();

        juce::MemoryOutputStream out (destination, false);
        juce::uint32 group = 0;
        int count = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // Decoding ends at the first padding character and ignores what follows. Padding is
            // not required, as the count of leftover characters alone decides how the last group
            // is read.
            if (c == '=')
                break;

            group = (group << 6) | base64Value (c);

            if (++count == 4)
            {
                out.writeByte ((char) ((group >> 16) & 0xff));
                out.writeByte ((char) ((group >> 8) & 0xff));
                out.writeByte ((char) (group & 0xff));
                group = 0;
                count = 0;
            }
        }

        // A final group of n characters carries n - 1 bytes.
        if (count >= 2)
        {
            // Moves the short group to where a full one would have its bits: "TQ" gives 0x4d0,
            // shifted by 12 to 0x4d0000, so the first byte is 0x4d. A single leftover character
            // has only six bits, too few for a byte, and is dropped.
            group <<= 6 * (4 - count);
            out.writeByte ((char) ((group >> 16) & 0xff));
            if (count == 3)
                out.writeByte ((char) ((group >> 8) & 0xff));
        }

        // The block may have grown beyond what was written; flushing trims it to the decoded bytes
        // before the caller sees it.
        out.flush();
    }

    juce::MemoryBlock base64Decode (const juce::String& text)
    {
        juce::MemoryBlock block;
        base64Decode (block, text);
        return block;
    }

    juce::String valueToText (bool allowKilo, bool allowMilli, const juce::String& positivePrefix,
                              const juce::String& negativePrefix, float value)
    {
        return formatValue (allowKilo, allowMilli, positivePrefix, negativePrefix, value, 0);
    }

    juce::String valueToShortText (bool allowKilo, bool allowMilli, const juce::String& positivePrefix,
                                   const juce::String& negativePrefix, float value)
    {
        // One decimal fewer than valueToText(): 5 gives "5.0" instead of "5.00".
        return formatValue (allowKilo, allowMilli, positivePrefix, negativePrefix, value, 1);
    }

    juce::String byteSizeToText (juce::int64 bytes)
    {
        static const char* const units[] = { " ", " k", " M", " G", " T" };
        auto x = (double) bytes;
        size_t unit = 0;

        // Stops at the last unit, so larger sizes simply become large numbers of T. 1536 gives
        // "1.50 k", while 500 stays unscaled and ends in a space: "500.00 ".
        while (x >= 1024.0 && unit + 1 < std::size (units))
        {
            x /= 1024.0;
            ++unit;
        }

        return juce::String (x, 2) + units[unit];
    }

    // Orders blocks by their first differing byte, compared unsigned; when one block is the start
    // of the other, the shorter comes first. The result is exactly -1, 0 or 1, since memcmp
    // promises only a sign.
    int compareBlocks (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        const auto common = juce::jmin (a.getSize(), b.getSize());

        if (common > 0)
            if (const int c = std::memcmp (a.getData(), b.getData(), common); c != 0)
                return c < 0 ? -1 : 1;

        if (a.getSize() == b.getSize())
            return 0;

        return a.getSize() < b.getSize() ? -1 : 1;
    }

    //==============================================================================
    namespace
    {
        /** The length of the well-formed UTF-8 sequence at p, or 0. */
        size_t validSequenceLength (const unsigned char* p, size_t available) noexcept
        {
            // Needs at least one available byte. A zero byte matches no case below and counts as
            // malformed.
            const auto c = p[0];

            if (c >= 0x01 && c < 0x80)
                return 1;

            size_t length = 0;
            // Only the second byte can have a narrower range than 0x80 to 0xbf. The raised lower
            // limits after 0xe0 and 0xf0 refuse characters written longer than necessary, such as
            // e0 80 80; the lead bytes 0xc0 and 0xc1 are left out for the same reason.
            unsigned char low = 0x80, high = 0xbf;

            if (c >= 0xc2 && c <= 0xdf)       length = 2;
            else if (c == 0xe0)               { length = 3; low = 0xa0; }
            else if (c >= 0xe1 && c <= 0xec)  length = 3;
            else if (c == 0xed)               { length = 3; high = 0x9f; }  // no surrogates
            else if (c >= 0xee && c <= 0xef)  length = 3;
            else if (c == 0xf0)               { length = 4; low = 0x90; }
            else if (c >= 0xf1 && c <= 0xf3)  length = 4;
            else if (c == 0xf4)               { length = 4; high = 0x8f; }  // up to U+10FFFF
            else                              return 0;

            // The length test must come first, because it keeps p[1] and the bytes after it within
            // the data.
            if (available < length || p[1] < low || p[1] > high)
                return 0;

            for (size_t i = 2; i < length; ++i)
                if (p[i] < 0x80 || p[i] > 0xbf)
                    return 0;

            return length;
        }
    }

    juce::String textFromOutsideUtf8 (const char* data, size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return {};

        const auto* bytes = reinterpret_cast<const unsigned char*> (data);
        std::string clean;
        clean.reserve (numBytes);

        for (size_t i = 0; i < numBytes;)
        {
            if (const auto length = validSequenceLength (bytes + i, numBytes - i); length > 0)
            {
                clean.append (data + i, length);
                i += length;
            }
            else
            {
                // Only one byte is given up before trying again, so valid text after the damage
                // survives: e2 82 41 becomes two U+FFFD and "A". Each bad byte grows to three, so
                // the result can exceed the reserved size.
                clean += "\xef\xbf\xbd";
                ++i;
            }
        }

        // fromUTF8() takes the length as an int and reads a negative one as "up to the zero byte",
        // hence the cap.
        return juce::String::fromUTF8 (clean.data(), (int) juce::jmin (clean.size(), (size_t) std::numeric_limits<int>::max()));
    }

    // Empty data is well formed; a zero byte inside numBytes is not.
    bool isWellFormedUtf8 (const char* data, size_t numBytes) noexcept
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (data);

        for (size_t i = 0; i < numBytes;)
        {
            const auto length = validSequenceLength (bytes + i, numBytes - i);

            if (length == 0)
                return false;

            i += length;
        }

        return true;
    }

    bool parseFiniteNumber (const juce::String& text, double& result)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        const double parsed = std::strtod (utf8.c_str(), &end);

        // The number must fill the whole trimmed text, so "12 dB" is refused. strtod also accepts
        // "inf" and "nan", which the last test rejects.
        if (end == utf8.c_str() || *end != 0 || ! std::isfinite (parsed))
            return false;

        // A double that does not fit a float would become an infinity.
        if (std::abs (parsed) > (double) std::numeric_limits<float>::max())
            return false;

        result = parsed;
        return true;
    }

    // Ignores whatever follows the number: "3.5 dB" gives 3.5. Unlike parseFiniteNumber() it has
    // no float limit, so 1e300 is accepted.
    bool parseLeadingNumber (const juce::String& text, double& result)
    {
        const auto utf8 = text.trimStart().toStdString();
        char* end = nullptr;
        const double parsed = std::strtod (utf8.c_str(), &end);

        if (end == utf8.c_str() || ! std::isfinite (parsed))
            return false;

        result = parsed;
        return true;
    }

    // Trailing text is tolerated here: "12px" gives 12, whereas intAttribute() returns its
    // fallback for it.
    double numberAttribute (const juce::XmlElement& element, const juce::String& name, double fallback)
    {
        double value = fallback;
        return element.hasAttribute (name) && parseLeadingNumber (element.getStringAttribute (name), value) ? value : fallback;
    }

    int intAttribute (const juce::XmlElement& element, const juce::String& name, int fallback)
    {
        juce::int64 value = fallback;
        return element.hasAttribute (name)
                   && parseBoundedInt (element.getStringAttribute (name), std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max(), value)
                 ? (int) value : fallback;
    }

    bool parseBoundedInt (const juce::String& text, juce::int64 low, juce::int64 high, juce::int64& result)
    {
        const auto trimmed = text.trim();
        const bool negative = trimmed.startsWithChar ('-');
        // Leading zeros are removed so that they don't count towards the 18 digits. For "0" or
        // "-0" nothing is left and the loop below yields 0.
        const auto digits = (negative ? trimmed.substring (1) : trimmed).trimCharactersAtStart ("0");

        // The length test refuses a lone "-", whose empty remainder would pass containsOnly(). A
        // leading "+", a second sign or a decimal point is refused as a non-digit.
        if ((negative ? trimmed.length() < 2 : trimmed.isEmpty()) || ! (negative ? trimmed.substring (1) : trimmed).containsOnly ("0123456789"))
            return false;

        // At most 18 digits cannot overflow a 64-bit integer.
        if (digits.length() > 18)
            return false;

        juce::int64 value = 0;

        for (auto p = digits.getCharPointer(); ! p.isEmpty(); ++p)
            value = value * 10 + (*p - '0');

        if (negative)
            value = -value;

        // Both bounds are inclusive, and result is left untouched on refusal.
        if (value < low || value > high)
            return false;

        result = value;
        return true;
    }

    // The text ends at the first zero byte here, while the overload with a size turns a zero byte
    // into U+FFFD and reads on.
    juce::String textFromOutsideUtf8 (const char* zeroTerminated)
    {
        return zeroTerminated == nullptr ? juce::String() : textFromOutsideUtf8 (zeroTerminated, std::strlen (zeroTerminated));
    }
}
