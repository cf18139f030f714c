#include "framework/base/TextUtilities.h"

#include <cstring>
#include <string>

namespace vq
{
    namespace
    {
        const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
            if (value == 0.0f)
                return positivePrefix + "0.0";

            const auto& prefix = value < 0.0f ? negativePrefix : positivePrefix;
            const float v = std::abs (value);

            auto fixed = [] (float x, int decimals)
            {
                return decimals > 0 ? juce::String (x, decimals) : juce::String (juce::roundToInt (x));
            };

            if (allowMilli && v < 1.0f)
            {
                const float milli = v * 1000.0f;
                const int decimals = v < 0.01f ? 2 : (v < 0.1f ? 1 : 0);
                return prefix + fixed (milli, decimals - fewer) + " m";
            }

            if (allowKilo && v >= 1000.0f)
            {
                const float kilo = v / 1000.0f;
                return prefix + fixed (kilo, (v >= 10000.0f ? 1 : 2) - fewer) + " k";
            }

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
        text.reserve ((size + 2) / 3 * 4);

        for (size_t n = 0; n < size; n += 3)
        {
            const auto remaining = size - n;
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
            group <<= 6 * (4 - count);
            out.writeByte ((char) ((group >> 16) & 0xff));
            if (count == 3)
                out.writeByte ((char) ((group >> 8) & 0xff));
        }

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
        return formatValue (allowKilo, allowMilli, positivePrefix, negativePrefix, value, 1);
    }

    juce::String byteSizeToText (juce::int64 bytes)
    {
        static const char* const units[] = { " ", " k", " M", " G", " T" };
        auto x = (double) bytes;
        size_t unit = 0;

        while (x >= 1024.0 && unit + 1 < std::size (units))
        {
            x /= 1024.0;
            ++unit;
        }

        return juce::String (x, 2) + units[unit];
    }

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
}
