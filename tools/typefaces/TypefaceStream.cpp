#include "TypefaceStream.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <utility>

namespace zor::tools
{
    namespace
    {
        /** The characters copied from a font, as (first, count). */
        constexpr std::pair<juce::juce_wchar, int> characterRanges[] {
            { 0x0020, 0x7f - 0x20 },      // Basic Latin
            { 0x00a0, 0x180 - 0xa0 },     // Latin-1 Supplement, Latin Extended-A
            { 0x2010, 0x2027 - 0x2010 },  // dashes, quotes, bullet, ellipsis
            { 0x2030, 1 }, { 0x2039, 2 }, { 0x20ac, 1 }, { 0x2122, 1 },
            { 0x2190, 6 },                // arrows
            { 0x2212, 1 }, { 0x221e, 1 }, { 0x2248, 1 }, { 0x2260, 1 }, { 0x2264, 2 },
            { 0x25b2, 1 }, { 0x25b6, 1 }, { 0x25bc, 1 }, { 0x25c0, 1 },
        };

        /** Whether FreeType reads the data as a face with a name and a character map. JUCE's
            own loader assumes both and crashes on anything else, so it only sees such data. */
        bool isReadableFont (const juce::MemoryBlock& data)
        {
            FT_Library library = nullptr;

            if (FT_Init_FreeType (&library) != 0)
                return false;

            FT_Face face = nullptr;
            const auto opened = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data.getData()),
                                                    (FT_Long) data.getSize(), 0, &face) == 0;
            const auto usable = opened && face != nullptr && face->num_charmaps > 0 && face->family_name != nullptr;

            if (face != nullptr)
                FT_Done_Face (face);

            FT_Done_FreeType (library);
            return usable;
        }

        /** The conversion; a null name or style takes the font's own. */
        juce::MemoryBlock convert (const juce::File& ttfFile, const juce::String* familyName, const juce::String* styleName)
        {
            juce::MemoryBlock fontData;

            if (! ttfFile.loadFileAsData (fontData) || fontData.isEmpty() || ! isReadableFont (fontData))
                return {};

            auto original = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

            if (original == nullptr || original->getName().isEmpty())
                return {};

            juce::CustomTypeface converted;
            converted.setCharacteristics (familyName != nullptr ? *familyName : original->getName(),
                                          styleName != nullptr ? *styleName : original->getStyle(), original->getAscent(), ' ');

            for (const auto& [first, count] : characterRanges)
                converted.addGlyphsFromOtherTypeface (*original, first, count);

            juce::MemoryBlock stream;
            {
                juce::MemoryOutputStream out (stream, false);

                if (! converted.writeToStream (out))
                    return {};
            }
            return stream;
        }
    }

    juce::MemoryBlock makeTypefaceStream (const juce::File& ttfFile, const juce::String& familyName, const juce::String& styleName)
    {
        return convert (ttfFile, &familyName, &styleName);
    }

    juce::MemoryBlock makeTypefaceStream (const juce::File& ttfFile)
    {
        return convert (ttfFile, nullptr, nullptr);
    }
}
