/*
 * Screens JSON text in one forward pass before juce::JSON sees it, and replaces escaped surrogates
 * on the way. Both parse functions go through preparedText, which runs the pass and yields either
 * the original text or the rewritten copy; findOutsideJsonProblem runs the same pass and keeps
 * only the reason. The pass is no parser: it looks at strings, nesting depth and numbers, and
 * leaves commas, literals and the pairing of brackets to JUCE.
 */
#include "framework/base/OutsideJson.h"

#include "framework/base/TextUtilities.h"

#include <string>

namespace vq
{
    namespace
    {
        /** 18 digits always fit a 64-bit integer. */
        constexpr size_t maxNumberDigits = 18;

        /** Far beyond any double's exponent, far within an int. */
        constexpr size_t maxExponentDigits = 4;

        bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

        bool isJsonSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        // Gives the 16-bit value of the escape, or -1 when it is malformed or cut short. The size
        // is tested before any byte is read, so i may lie past the end, as it can when prepare
        // looks for a second half. The digits 0041 give 4 * 16 + 1 = 65.
        int readHexEscape (const char* data, size_t size, size_t i) noexcept
        {
            // data[i] is the backslash of a four-digit escape (backslash, u, four hex digits).
            if (i + 5 >= size || data[i] != '\\' || data[i + 1] != 'u')
                return -1;

            int value = 0;

            for (size_t k = i + 2; k < i + 6; ++k)
            {
                const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) data[k]);

                if (digit < 0)
                    return -1;

                value = value * 16 + digit;
            }

            return value;
        }

        // Four bytes hold any code point up to U+10FFFF. Despite its name, end marks the start of
        // the buffer; write moves p on, so the distance from bytes is the encoded length, 3 for
        // U+FFFD.
        void appendUtf8 (std::string& out, juce::juce_wchar c)
        {
            char bytes[4];
            const auto end = juce::CharPointer_UTF8 (bytes);
            auto p = end;
            p.write (c);
            out.append (bytes, (size_t) (p.getAddress() - bytes));
        }

        // Moves i past the digits it counts; 0 means that i stands on something else or at the
        // end.
        size_t countDigits (const char* data, size_t size, size_t& i) noexcept
        {
            const auto start = i;

            while (i < size && isDigit (data[i]))
                ++i;

            return i - start;
        }

        /** The check of findOutsideJsonProblem; escaped surrogates are rewritten into out
            (made a copy of the text at the first one): a pair becomes the character it stands
            for, a lone one U+FFFD. */
        juce::String prepare (const char* data, size_t size, int maxNesting, std::string& out, bool& rewritten)
        {
            rewritten = false;

            if (data == nullptr || size == 0)
                return "it is empty";

            // The scan below compares single bytes with ASCII characters. That works only in
            // well-formed UTF-8, where no byte of a longer character can look like a quote or a
            // bracket.
            if (! isWellFormedUtf8 (data, size))
                return "it is not well-formed UTF-8 text";

            int depth = 0;
            size_t copied = 0;   // data before this offset is in out, when rewritten

            // Appends the untouched bytes since the last replacement, then c, and resumes at to.
            // For a string of a, the pair D83D DE00 and b, the call is (2, 14, U+1F600): bytes 0
            // and 1 are copied, four bytes follow, and the rest waits for the final append.
            // Replacements are shorter than the escapes, so reserving size is enough.
            const auto replace = [&] (size_t from, size_t to, juce::juce_wchar c)
            {
                if (! rewritten)
                    out.reserve (size);

                rewritten = true;
                out.append (data + copied, from - copied);
                appendUtf8 (out, c);
                copied = to;
            };

            for (size_t i = 0; i < size;)
            {
                const char c = data[i];

                // juce::JSON takes strings in single quotes too.
                if (c == '"' || c == '\'')
                {
                    const auto start = i++;

                    while (i < size && data[i] != c)
                    {
                        if (data[i] != '\\')
                        {
                            ++i;
                            continue;
                        }

                        if (i + 1 >= size)
                            break;

                        if (const auto unit = readHexEscape (data, size, i); unit >= 0xd800 && unit <= 0xdfff)
                        {
                            // Only a high half looks for a partner. If the next escape is no low
                            // half, just the first is replaced and the next is judged on its own,
                            // so it can still open a pair.
                            const auto low = unit < 0xdc00 ? readHexEscape (data, size, i + 6) : -1;

                            if (low >= 0xdc00 && low <= 0xdfff)
                            {
                                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                                replace (i, i + 12, (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                                i += 12;
                            }
                            else
                            {
                                replace (i, i + 6, 0xfffd);
                                i += 6;
                            }

                            continue;
                        }

                        // Skips the escaped character with its backslash, so an escaped quote does
                        // not end the string and an escaped backslash does not start another
                        // escape.
                        i += 2;
                    }

                    if (i >= size)
                        return "it holds a string that is not closed";

                    ++i;

                    // An empty string is fine as a value, so it is refused only when a colon
                    // follows, with or without whitespace between.
                    if (c == '"' && i == start + 2)
                    {
                        auto next = i;

                        while (next < size && isJsonSpace (data[next]))
                            ++next;

                        if (next < size && data[next] == ':')
                            return "it holds an empty member name";
                    }

                    continue;
                }

                if (c == '{' || c == '[')
                {
                    // Arrays and objects share one count: with maxNesting 2, [[1]] passes and a
                    // third opening bracket is refused.
                    if (++depth > maxNesting)
                        return "it nests more than " + juce::String (maxNesting) + " levels deep";
                }
                else if (c == '}' || c == ']')
                {
                    --depth;
                }
                else if (c == '-' || isDigit (c))
                {
                    if (c == '-')
                        ++i;

                    if (i >= size || ! isDigit (data[i]))
                        return "it holds a minus sign without a number";

                    if (countDigits (data, size, i) > maxNumberDigits)
                        return "it holds a number of more than " + juce::String ((int) maxNumberDigits) + " digits";

                    if (i < size && data[i] == '.')
                    {
                        ++i;
                        // The count is dropped: digits after the point have no limit here.
                        countDigits (data, size, i);
                    }

                    if (i < size && (data[i] == 'e' || data[i] == 'E'))
                    {
                        ++i;

                        if (i < size && (data[i] == '+' || data[i] == '-'))
                            ++i;

                        if (countDigits (data, size, i) > maxExponentDigits)
                            return "it holds a number with an exponent of more than " + juce::String ((int) maxExponentDigits) + " digits";
                    }

                    // i already stands after the number; the shared step below would skip a byte,
                    // such as the closing bracket in [1].
                    continue;
                }

                ++i;
            }

            if (rewritten)
                out.append (data + copied, size - copied);

            return {};
        }

        /** The text JUCE's reader may be given, or an empty text with the reason in problem. */
        juce::String preparedText (const juce::String& text, int maxNesting, juce::String& problem)
        {
            std::string out;
            bool rewritten = false;
            problem = prepare (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxNesting, out, rewritten);

            if (problem.isNotEmpty())
                return {};

            // Without a replacement out is empty, so the caller's own text is returned.
            return rewritten ? juce::String::fromUTF8 (out.data(), (int) out.size()) : text;
        }
    }

    juce::String findOutsideJsonProblem (const char* data, size_t size, int maxNesting)
    {
        std::string out;
        bool rewritten = false;
        return prepare (data, size, maxNesting, out, rewritten);
    }

    juce::Result parseOutsideJson (const juce::String& text, juce::var& result, int maxNesting)
    {
        // Cleared first, so a refused text does not leave an earlier value in result.
        result = juce::var();
        juce::String problem;
        const auto prepared = preparedText (text, maxNesting, problem);

        if (problem.isNotEmpty())
            return juce::Result::fail ("The JSON text is refused: " + problem);

        return juce::JSON::parse (prepared, result);
    }

    juce::var parseOutsideJsonValue (const juce::String& text, int maxNesting)
    {
        juce::String problem;
        const auto prepared = preparedText (text, maxNesting, problem);
        return problem.isEmpty() ? juce::JSON::fromString (prepared) : juce::var();
    }
}
