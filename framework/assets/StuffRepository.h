#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <optional>

#include "framework/assets/ScaledImage.h"

namespace vq
{
    /** The graphic resources that do not belong to a sprite archive: typefaces, vector
        drawings, XML layouts, plain images and named points and rectangles.

        Filled once at start-up from one enciphered zip archive (the skin archive). Every entry
        is filed by kind under "/" + its archive path without the extension, so a font
        "fonts/Title.bin" becomes "/fonts/Title"; images also drop everything from their last
        "@", so that all densities of one image share a name and the one drawn for the current
        display wins. Loading and lookups run on the message thread. */
    class StuffRepository
    {
    public:
        StuffRepository();
        virtual ~StuffRepository();

        /** Checks the archive's MD5 digest (32 lower-case hex digits) against the expected one
            before anything else is read from it, deciphers it in memory, checks its directory
            (checkZipDirectory) and files its entries. False, with nothing filed, when the file
            is missing, its digest differs or it is no sound zip archive once deciphered. An
            entry whose data is damaged, or a typeface whose stream fails checkTypefaceStream,
            is left out. Nothing is filed from any other source. */
        bool loadFromFile (const juce::File& archive, const juce::String& expectedMd5Hex);

        /** The drawing filed under exactly that name, or null; the repository keeps it. */
        juce::Drawable* getDrawable (const juce::String& name) const;

        /** The typeface under name when it starts with "/", else under "/fonts/" + name; null
            when absent. */
        juce::Typeface::Ptr getTypeface (const juce::String& name) const;

        /** Whether an image is filed under name when it starts with "/", else "/images/" + name. */
        bool hasImage (const juce::String& name) const;

        /** The image looked up like hasImage(); an empty value when absent. */
        ScaledImage getImage (const juce::String& name) const;

        /** The XML document element filed under exactly that name, or null. */
        const juce::XmlElement* getXmlDocument (const juce::String& name) const;

        /** Named geometry from "points.txt" and "rectangles.txt" files, by full name
            ("/layout/knob1"); nothing when absent. */
        std::optional<juce::Point<int>> getPoint (const juce::String& name) const;
        std::optional<juce::Rectangle<int>> getRectangle (const juce::String& name) const;

        /** True when nothing at all has been filed. */
        bool isEmpty() const noexcept;

        /** The scale of the primary display, read once per process (1 without a display). */
        static double getPrimaryDisplayScale();

        /** The display scale this repository files images for; the primary display's unless
            set otherwise (a repository prepared for another display, or a test). */
        double getDisplayScale() const;
        void setDisplayScale (double scale) noexcept { displayScaleOverride = scale; }

        /** The entry name of an archive path: "/" + the path up to its last ".". */
        static juce::String entryNameForPath (const juce::String& entryPath);

    protected:
        /** Files one entry of a checked archive by its kind; the stream holds the entry's
            whole data. A subclass may file further kinds. */
        virtual void addEntry (const juce::String& name, const juce::String& entryPath, juce::InputStream& stream);

    private:
        void indexArchive_ (juce::ZipFile& archive);
        void addImage_ (const juce::String& name, const juce::String& entryPath, juce::InputStream& stream);
        void addTypeface_ (const juce::String& name, const juce::String& entryPath, juce::InputStream& stream);
        void addPoints_ (const juce::String& name, juce::InputStream& stream);
        void addRectangles_ (const juce::String& name, juce::InputStream& stream);
        void addSvg_ (const juce::String& name, juce::InputStream& stream);

        std::map<juce::String, std::unique_ptr<juce::XmlElement>> xmlDocuments;
        std::map<juce::String, ScaledImage> images;
        std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables;
        std::map<juce::String, juce::Typeface::Ptr> typefaces;
        std::map<juce::String, juce::Point<int>> points;
        std::map<juce::String, juce::Rectangle<int>> rectangles;

        std::optional<double> displayScaleOverride;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StuffRepository)
    };
}
