#include "framework/assets/StuffRepository.h"

#include "framework/assets/ArchiveChecks.h"
#include "framework/assets/ArchiveKey.h"
#include "framework/base/OutsideXml.h"
#include "framework/base/Rc4Cipher.h"
#include "framework/base/TextUtilities.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <list>

namespace vq
{
    namespace
    {
        /** The number of entries an archive's end-of-central-directory record declares, or
            nothing when the buffer holds no such record (it is then no zip archive at all). */
        std::optional<int> declaredZipEntries (const juce::MemoryBlock& data)
        {
            constexpr size_t recordSize = 22;
            constexpr size_t maxCommentSize = 65535;
            const auto size = data.getSize();

            if (size < recordSize)
                return std::nullopt;

            const auto* bytes = static_cast<const juce::uint8*> (data.getData());
            const size_t lowest = size > recordSize + maxCommentSize ? size - recordSize - maxCommentSize : 0;

            for (size_t pos = size - recordSize + 1; pos-- > lowest;)
                if (juce::ByteOrder::littleEndianInt (bytes + pos) == 0x06054b50u)
                    return (int) juce::ByteOrder::littleEndianShort (bytes + pos + 10);

            return std::nullopt;
        }

        juce::MemoryBlock readEntryBytes (juce::InputStream& stream)
        {
            juce::MemoryBlock bytes;
            stream.readIntoMemoryBlock (bytes);
            return bytes;
        }

        /** An entry's text; bytes that are not UTF-8 read as U+FFFD. */
        juce::String readEntryText (juce::InputStream& stream)
        {
            const auto bytes = readEntryBytes (stream);
            return textFromOutsideUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }

        /** An entry's XML document; null when it is refused. */
        std::unique_ptr<juce::XmlElement> readEntryXml (juce::InputStream& stream)
        {
            const auto bytes = readEntryBytes (stream);
            juce::String problem;
            return parseOutsideXml (bytes.getData(), bytes.getSize(), problem);
        }

        juce::String lineWithoutComment (const juce::String& line)
        {
            return line.upToFirstOccurrenceOf ("#", false, false).trim();
        }

        /** The geometry files' lines as (name, text after the ":") pairs; blank and comment
            lines and lines without a name are left out. */
        template <typename Callback>
        void forEachDefinition (juce::InputStream& stream, Callback&& callback)
        {
            juce::StringArray lines;
            lines.addLines (readEntryText (stream));

            for (const auto& rawLine : lines)
            {
                const auto line = lineWithoutComment (rawLine);

                if (line.isEmpty() || ! line.containsChar (':'))
                    continue;

                const auto definitionName = line.upToFirstOccurrenceOf (":", false, false).trim();

                if (definitionName.isNotEmpty())
                    callback (definitionName, line.fromFirstOccurrenceOf (":", false, false));
            }
        }

        bool isGeometryFile (const juce::String& entryPath, const char* fileName)
        {
            return entryPath.endsWithIgnoreCase (juce::String ("/") + fileName) || entryPath == fileName;
        }
    }

    StuffRepository::StuffRepository() = default;
    StuffRepository::~StuffRepository() = default;

    bool StuffRepository::loadFromFile (const juce::File& archive, const juce::String& expectedMd5Hex)
    {
        if (! archive.existsAsFile())
            return false;

        juce::MemoryBlock data;

        if (! archive.loadFileAsData (data))
            return false;

        if (juce::MD5 (data).toHexString() != expectedMd5Hex)
            return false;

        const auto key = getArchiveKey();
        Rc4Cipher cipher (key.data(), key.size(), 0);
        cipher.process (static_cast<std::uint8_t*> (data.getData()), data.getSize());

        // Nothing of the archive is parsed before its digest matched; JUCE's zip reader then
        // gets only a directory whose records and sizes have been checked.
        if (checkZipDirectory (data.getData(), data.getSize()).failed())
            return false;

        juce::MemoryInputStream stream (data, false);
        juce::ZipFile zip (stream);

        // A buffer that is no zip archive once deciphered (wrong key, damaged file) is a failed
        // load, not an empty skin.
        const auto declared = declaredZipEntries (data);

        if (! declared.has_value() || *declared != zip.getNumEntries())
            return false;

        indexArchive_ (zip);
        return true;
    }

    double StuffRepository::getPrimaryDisplayScale()
    {
        static const double scale = []
        {
            auto query = []
            {
                if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
                    return display->scale > 0.0 ? display->scale : 1.0;

                return 1.0;
            };

            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            {
                const juce::MessageManagerLock lock;
                return query();
            }

            return 1.0;
        }();

        return scale;
    }

    double StuffRepository::getDisplayScale() const
    {
        return displayScaleOverride.has_value() ? *displayScaleOverride : getPrimaryDisplayScale();
    }

    juce::String StuffRepository::entryNameForPath (const juce::String& entryPath)
    {
        const auto base = entryPath.containsChar ('.') ? entryPath.upToLastOccurrenceOf (".", false, false)
                                                       : entryPath;
        return base.startsWithChar ('/') ? base : "/" + base;
    }

    void StuffRepository::indexArchive_ (juce::ZipFile& archive)
    {
        const auto scale = getDisplayScale();

        // Matching densities first, then the other densities, then everything else, so that
        // the first image filed under a name is the one drawn for this display.
        std::list<int> matching, otherDensities, plain;

        for (int index = 0; index < archive.getNumEntries(); ++index)
        {
            const auto* entry = archive.getEntry (index);

            if (entry == nullptr)
                continue;

            const auto& path = entry->filename;

            if (path.endsWithChar ('/') || path.fromLastOccurrenceOf ("/", false, false).startsWithChar ('.'))
                continue;

            const auto base = path.upToLastOccurrenceOf (".", false, false);
            const bool is2x = base.endsWith ("@2x");
            const bool is1x = base.endsWith ("@1x");

            if ((is2x && scale == 2.0) || (is1x && scale == 1.0))
                matching.push_front (index);
            else if (is2x || is1x)
                otherDensities.push_front (index);
            else
                plain.push_back (index);
        }

        std::list<int> order;
        order.splice (order.end(), matching);
        order.splice (order.end(), otherDensities);
        order.splice (order.end(), plain);

        for (const int index : order)
        {
            const auto& path = archive.getEntry (index)->filename;
            juce::MemoryBlock bytes;

            if (readZipEntry (archive, index, bytes).failed())
                continue;

            juce::MemoryInputStream stream (bytes, false);
            addEntry (entryNameForPath (path), path, stream);
        }
    }

    void StuffRepository::addEntry (const juce::String& name, const juce::String& entryPath, juce::InputStream& stream)
    {
        if (entryPath.endsWithIgnoreCase (".xml"))
        {
            if (auto xml = readEntryXml (stream))
                xmlDocuments[name] = std::move (xml);
        }
        else if (entryPath.endsWithIgnoreCase (".png") || entryPath.endsWithIgnoreCase (".jpg")
                 || entryPath.endsWithIgnoreCase (".jpeg"))
        {
            addImage_ (name, entryPath, stream);
        }
        else if (entryPath.startsWith ("fonts/"))
        {
            addTypeface_ (name, entryPath, stream);
        }
        else if (isGeometryFile (entryPath, "points.txt"))
        {
            addPoints_ (name, stream);
        }
        else if (isGeometryFile (entryPath, "rectangles.txt"))
        {
            addRectangles_ (name, stream);
        }
        else if (entryPath.endsWithIgnoreCase (".svg"))
        {
            addSvg_ (name, stream);
        }
    }

    void StuffRepository::addImage_ (const juce::String& name, const juce::String& entryPath, juce::InputStream& stream)
    {
        const auto key = name.containsChar ('@') ? name.upToLastOccurrenceOf ("@", false, false) : name;

        if (images.count (key) != 0)
            return;

        auto pixels = juce::ImageFileFormat::loadFrom (stream);

        if (! pixels.isValid())
            return;

        // The display's density rounded half to even; never below 1, so that a fractional
        // scale under 1 cannot make an image of no pixels.
        const int target = juce::jmax (1, (int) std::nearbyint (getDisplayScale()));
        const int fileScale = ScaledImage::getScaleFromFileName (entryPath);

        if (fileScale != 0 && fileScale != target)
            pixels = rescaleImage (pixels, (float) target / (float) fileScale);

        if (pixels.isValid())
            images[key] = ScaledImage (pixels, target);
    }

    void StuffRepository::addTypeface_ (const juce::String& name, const juce::String& entryPath, juce::InputStream& stream)
    {
        if (entryPath.endsWithIgnoreCase (".bin"))
        {
            juce::MemoryBlock data;
            stream.readIntoMemoryBlock (data);

            if (checkTypefaceStream (data.getData(), data.getSize()).failed())
                return;

            juce::MemoryInputStream checked (data, false);
            typefaces[name] = new juce::CustomTypeface (checked);
        }
        else if (entryPath.endsWithIgnoreCase (".ttf") || entryPath.endsWithIgnoreCase (".otf"))
        {
            juce::MemoryBlock data;
            stream.readIntoMemoryBlock (data);

            if (auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
                typefaces[name] = typeface;
        }
    }

    void StuffRepository::addPoints_ (const juce::String& name, juce::InputStream& stream)
    {
        const auto prefix = name.upToLastOccurrenceOf ("/", true, false);

        forEachDefinition (stream, [&] (const juce::String& pointName, const juce::String& values)
        {
            const auto x = values.upToFirstOccurrenceOf (",", false, false).trim().getIntValue();
            const auto y = values.fromFirstOccurrenceOf (",", false, false).trim().getIntValue();
            points[prefix + pointName] = { x, y };
        });
    }

    void StuffRepository::addRectangles_ (const juce::String& name, juce::InputStream& stream)
    {
        const auto prefix = name.upToLastOccurrenceOf ("/", true, false);

        forEachDefinition (stream, [&] (const juce::String& rectangleName, const juce::String& values)
        {
            juce::StringArray tokens;
            tokens.addTokens (values, ",", "");
            auto token = [&tokens] (int i) { return i < tokens.size() ? tokens[i].trim().getIntValue() : 0; };
            rectangles[prefix + rectangleName] = { token (0), token (1), token (2), token (3) };
        });
    }

    void StuffRepository::addSvg_ (const juce::String& name, juce::InputStream& stream)
    {
        auto xml = readEntryXml (stream);

        if (xml == nullptr)
            return;

        auto drawable = juce::Drawable::createFromSVG (*xml);
        xmlDocuments[name] = std::move (xml);

        if (drawable != nullptr)
            drawables[name] = std::move (drawable);
    }

    juce::Drawable* StuffRepository::getDrawable (const juce::String& name) const
    {
        const auto found = drawables.find (name);
        return found != drawables.end() ? found->second.get() : nullptr;
    }

    juce::Typeface::Ptr StuffRepository::getTypeface (const juce::String& name) const
    {
        const auto found = typefaces.find (name.startsWithChar ('/') ? name : "/fonts/" + name);
        return found != typefaces.end() ? found->second : juce::Typeface::Ptr();
    }

    bool StuffRepository::hasImage (const juce::String& name) const
    {
        return images.count (name.startsWithChar ('/') ? name : "/images/" + name) != 0;
    }

    ScaledImage StuffRepository::getImage (const juce::String& name) const
    {
        const auto found = images.find (name.startsWithChar ('/') ? name : "/images/" + name);
        return found != images.end() ? found->second : ScaledImage();
    }

    const juce::XmlElement* StuffRepository::getXmlDocument (const juce::String& name) const
    {
        const auto found = xmlDocuments.find (name);
        return found != xmlDocuments.end() ? found->second.get() : nullptr;
    }

    std::optional<juce::Point<int>> StuffRepository::getPoint (const juce::String& name) const
    {
        const auto found = points.find (name);
        return found != points.end() ? std::optional<juce::Point<int>> (found->second) : std::nullopt;
    }

    std::optional<juce::Rectangle<int>> StuffRepository::getRectangle (const juce::String& name) const
    {
        const auto found = rectangles.find (name);
        return found != rectangles.end() ? std::optional<juce::Rectangle<int>> (found->second) : std::nullopt;
    }

    bool StuffRepository::isEmpty() const noexcept
    {
        return xmlDocuments.empty() && images.empty() && drawables.empty() && typefaces.empty()
               && points.empty() && rectangles.empty();
    }
}
