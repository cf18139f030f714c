// Draws every picture of the panel's sprite boxes and packs them.
//
//   zor_box_generator --output <box folder> --header <generated header> --fonts <DejaVu folder>
//                     [--threads N] [--preview <png>]
//
// Each box is a zip of PNG frames (each at 1x and then 2x, so the sharper one wins), masks and
// typefaces, written with a fixed time stamp so that the same sources give the same bytes. A box
// lies in "<box folder>/<id>/<md5>.box" (the main box at the folder root); older files of our
// boxes are removed. The header lists the 31 descriptors (path, size, MD5) in registration
// order and is rewritten only when it changes. --preview composes the whole panel from the
// frames into one PNG, to look at.

#include "BoxArt.h"

#include "TypefaceStream.h"
#include "framework/assets/ArchiveKey.h"
#include "framework/base/Rc4Cipher.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
    using namespace zor::boxart;

    struct Entry
    {
        juce::String name;            ///< entry name in the zip (with ".rc4" when enciphered)
        int width = 0, height = 0, scale = 1;
        std::function<void (juce::Graphics&)> draw;
        juce::MemoryBlock bytes;      ///< PNG or typeface stream, as stored
        bool encipher = false;
    };

    struct BoxPlan
    {
        juce::String id;              ///< empty for the main box
        std::vector<Entry> entries;
        int numAnimationFrames = 0;
    };

    bool fail (const juce::String& message)
    {
        std::cerr << "zor_box_generator: " << message << std::endl;
        return false;
    }

    /** Adds a picture at 1x and then at 2x. */
    void addPicture (BoxPlan& box, const juce::String& key, int width, int height,
                     std::function<void (juce::Graphics&)> draw, bool encipher = false, bool withDoubleScale = true)
    {
        for (int scale = 1; scale <= (withDoubleScale ? 2 : 1); ++scale)
        {
            Entry entry;
            entry.name = key + (scale > 1 ? "@" + juce::String (scale) + "x" : juce::String()) + ".png" + (encipher ? ".rc4" : "");
            entry.width = width;
            entry.height = height;
            entry.scale = scale;
            entry.draw = draw;
            entry.encipher = encipher;
            box.entries.push_back (std::move (entry));
        }
    }

    bool addTypeface (BoxPlan& box, const juce::String& key, const juce::File& ttf, const juce::String& family, const juce::String& style)
    {
        Entry entry;
        entry.name = key + ".typeface.rc4";
        entry.encipher = true;
        entry.bytes = zor::tools::makeTypefaceStream (ttf, family, style);

        if (entry.bytes.isEmpty())
            return fail ("cannot convert " + ttf.getFullPathName());

        box.entries.push_back (std::move (entry));
        return true;
    }

    const KnobSpec& knobNamed (const juce::String& id)
    {
        for (const auto& knob : getKnobs())
            if (id == knob.id)
                return knob;

        jassertfalse;
        return getKnobs().front();
    }

    BoxPlan knobBox (const juce::String& id)
    {
        const auto& knob = knobNamed (id);
        BoxPlan box;
        box.id = id;
        box.numAnimationFrames = knob.getNumFrames();
        const int w = knob.bounds.getWidth(), h = knob.bounds.getHeight();

        for (int i = 0; i < knob.getNumFrames(); ++i)
            addPicture (box, juce::String (i), w, h, [&knob, i] (juce::Graphics& g) { drawKnob (g, knob, i); });

        addPicture (box, "_hit_test", w, h, [&knob] (juce::Graphics& g) { drawKnobMask (g, knob); }, false, false);
        return box;
    }

    BoxPlan switchBox (const juce::String& id)
    {
        BoxPlan box;
        box.id = id;

        for (const bool up : { true, false })
        {
            const juce::String word = up ? "up" : "down";
            addPicture (box, word, spriteWidth, spriteHeight, [up] (juce::Graphics& g) { drawSwitch (g, up, LeverState::normal); });
            addPicture (box, word + "_over", spriteWidth, spriteHeight, [up] (juce::Graphics& g) { drawSwitch (g, up, LeverState::over); });
            addPicture (box, word + "_pressed", spriteWidth, spriteHeight, [up] (juce::Graphics& g) { drawSwitch (g, up, LeverState::pressed); });
        }

        addPicture (box, "_hit_test", spriteWidth, spriteHeight, [] (juce::Graphics& g) { drawSwitchMask (g); }, false, false);
        return box;
    }

    BoxPlan lampBox (const juce::String& id)
    {
        BoxPlan box;
        box.id = id;
        box.numAnimationFrames = 2;

        for (int i = 0; i < 2; ++i)
            addPicture (box, juce::String (i), spriteWidth, spriteHeight, [i] (juce::Graphics& g) { drawPowerLamp (g, i == 1); });

        return box;
    }

    /** The 31 boxes in registration order. */
    bool planBoxes (std::vector<BoxPlan>& boxes, const juce::File& fonts, const Lettering& letters)
    {
        BoxPlan fontsBox;
        fontsBox.id = "fonts";

        if (! addTypeface (fontsBox, "Myriad Pro Regular", fonts.getChildFile ("DejaVuSans.ttf"), "Myriad Pro", "Regular")
             || ! addTypeface (fontsBox, "DIN-Regular Regular", fonts.getChildFile ("DejaVuSansCondensed.ttf"), "DIN-Regular", "Regular"))
            return false;

        boxes.push_back (std::move (fontsBox));

        BoxPlan scribble;
        scribble.id = "scribble";
        const char* tapeNames[] = { "tape_start", "tape_mid", "tape_end" };

        for (int part = 0; part < 3; ++part)
            addPicture (scribble, tapeNames[part], part == 1 ? tapeMidWidth : tapeEndWidth, tapeHeight,
                        [part] (juce::Graphics& g) { drawTape (g, part); });

        if (! addTypeface (scribble, "Marker Felt Thin", fonts.getChildFile ("DejaVuSansCondensed-Oblique.ttf"), "Marker Felt", "Thin"))
            return false;

        boxes.push_back (std::move (scribble));

        BoxPlan main;
        addPicture (main, "bg", panelWidth, panelHeight, [&letters] (juce::Graphics& g) { drawBackground (g, letters); }, true);
        boxes.push_back (std::move (main));

        for (const char* id : { "in_level", "out_level", "mid_peak1_freq", "mid_peak1_boost", "mid_dip_freq", "mid_dip_atten",
                                "mid_peak2_freq", "mid_peak2_boost", "tvx_low_boost", "tvx_low_atten", "tvx_high_boost",
                                "tvx_high_atten", "tvx_atten_sel", "high_cut", "tvx_low_freq", "tvx_bandwidth", "tvx_high_freq",
                                "low_cut" })
            boxes.push_back (knobBox (id));

        for (const char* id : { "mid_power", "tvx_power", "hpf_lpf_power" })
            boxes.push_back (switchBox (id));

        boxes.push_back (knobBox ("mid_level"));
        boxes.push_back (knobBox ("tvx_level"));

        for (const char* id : { "mid_power_led", "tvx_power_led", "hpf_lpf_power_led" })
            boxes.push_back (lampBox (id));

        boxes.push_back (knobBox ("clip_level"));

        BoxPlan clipper;
        clipper.id = "clipper_light";
        clipper.numAnimationFrames = 3;

        for (int i = 0; i < 3; ++i)
            addPicture (clipper, juce::String (i), spriteWidth, spriteHeight, [i] (juce::Graphics& g) { drawClipperLamp (g, i); });

        boxes.push_back (std::move (clipper));
        return true;
    }

    juce::Image renderEntry (const Entry& entry)
    {
        juce::Image image (juce::Image::ARGB, entry.width * entry.scale, entry.height * entry.scale, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.addTransform (juce::AffineTransform::scale ((float) entry.scale));
        entry.draw (g);
        return image;
    }

    /** Renders and encodes every picture, on several threads. */
    bool renderAll (std::vector<BoxPlan>& boxes, int numThreads)
    {
        std::vector<Entry*> jobs;

        for (auto& box : boxes)
            for (auto& entry : box.entries)
                if (entry.draw)
                    jobs.push_back (&entry);

        std::atomic<size_t> next { 0 };
        std::atomic<bool> ok { true };
        std::vector<std::thread> workers;

        for (int t = 0; t < numThreads; ++t)
            workers.emplace_back ([&]
            {
                for (size_t i; (i = next++) < jobs.size();)
                {
                    auto& entry = *jobs[i];
                    const auto image = renderEntry (entry);
                    juce::MemoryOutputStream out (entry.bytes, false);
                    juce::PNGImageFormat png;

                    if (! png.writeImageToStream (image, out))
                        ok = false;
                }
            });

        for (auto& w : workers)
            w.join();

        return ok.load();
    }

    void encipher (juce::MemoryBlock& bytes)
    {
        const auto key = vq::getArchiveKey();
        vq::Rc4Cipher cipher (key.data(), key.size(), 0);
        cipher.process (static_cast<std::uint8_t*> (bytes.getData()), bytes.getSize());
    }

    bool packBox (BoxPlan& box, juce::MemoryBlock& archive)
    {
        juce::ZipFile::Builder builder;
        const juce::Time fixedTime (2026, 0, 1, 0, 0, 0, 0, true);

        for (auto& entry : box.entries)
        {
            if (entry.encipher)
                encipher (entry.bytes);

            // PNG and typeface streams are compressed already: store them.
            builder.addEntry (new juce::MemoryInputStream (entry.bytes, false), 0, entry.name, fixedTime);
        }

        juce::MemoryOutputStream out (archive, false);
        return builder.writeToStream (out, nullptr);
    }

    bool writeIfChanged (const juce::File& file, const juce::String& text)
    {
        if (file.existsAsFile() && file.loadFileAsString() == text)
            return true;

        return file.getParentDirectory().createDirectory() && file.replaceWithText (text, false, false, "\n");
    }

    juce::String headerText (const std::vector<BoxPlan>& boxes, const juce::StringArray& paths,
                             const juce::Array<juce::int64>& sizes, const juce::StringArray& digests)
    {
        juce::String rows;

        for (size_t i = 0; i < boxes.size(); ++i)
            rows << "        { \"" << boxes[i].id << "\", { \"" << paths[(int) i] << "\", " << juce::String (sizes[(int) i])
                 << ", \"" << digests[(int) i] << "\" }, " << boxes[i].numAnimationFrames << " },\n";

        return "// Generated by zor_box_generator from the pictures it draws. Do not edit.\n"
               "#pragma once\n\n"
               "#include \"widgets/box/BoxFile.h\"\n\n"
               "namespace zor::boxdata\n"
               "{\n"
               "    /** One box the build made: its id (empty for the main box), its descriptor and the\n"
               "        number of animation frames it holds. */\n"
               "    struct GeneratedBox\n"
               "    {\n"
               "        const char* id;\n"
               "        vq::box::BoxFileDescriptor descriptor;\n"
               "        int numAnimationFrames;\n"
               "    };\n\n"
               "    inline constexpr int numBoxes = " + juce::String ((int) boxes.size()) + ";\n\n"
               "    /** The boxes in the order the panel registers them. */\n"
               "    inline constexpr GeneratedBox boxes[numBoxes] = {\n"
               + rows +
               "    };\n"
               "}\n";
    }

    /** Draws the panel from the boxes' 2x pictures, as the product will compose it. */
    bool writePreview (const std::vector<BoxPlan>& boxes, const juce::File& file)
    {
        auto decodeEntry = [] (const BoxPlan& box, const juce::String& name) -> juce::Image
        {
            for (const auto& entry : box.entries)
                if (entry.name.upToFirstOccurrenceOf (".png", false, true) == name)
                {
                    auto bytes = entry.bytes;

                    if (entry.encipher)
                        encipher (bytes); // packBox enciphered it: the same operation deciphers

                    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
                }

            return {};
        };

        auto boxNamed = [&] (const juce::String& id) -> const BoxPlan&
        {
            for (const auto& box : boxes)
                if (box.id == id)
                    return box;

            return boxes.front();
        };

        const int s = 2;
        juce::Image panel (juce::Image::ARGB, panelWidth * s, panelHeight * s, true);
        juce::Graphics g (panel);
        g.drawImageAt (decodeEntry (boxNamed (""), "bg@2x"), 0, 0);

        auto place = [&] (const juce::String& id, const juce::String& frame, juce::Rectangle<int> bounds)
        {
            g.drawImageAt (decodeEntry (boxNamed (id), frame + "@2x"), bounds.getX() * s, bounds.getY() * s);
        };

        for (const auto& knob : getKnobs())
            place (knob.id, juce::String (knob.getNumFrames() * 2 / 3), knob.bounds);

        int n = 0;
        for (const auto& sw : getSwitches())
        {
            place (sw.id, n == 1 ? "down" : "up", sw.bounds);
            place (sw.ledId, n == 1 ? "0" : "1", sw.ledBounds);
            ++n;
        }

        place ("clipper_light", "1", clipperLightBounds);
        g.setOpacity (0.7f);
        place ("clipper_light", "2", clipperLightBounds);

        auto write = [] (const juce::Image& image, const juce::File& target)
        {
            target.deleteFile();
            juce::FileOutputStream out (target);
            return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        };

        // A detail at full 2x resolution, to judge the pictures closely.
        const auto detail = panel.getClippedImage ({ 40 * s, 200 * s, 420 * s, 145 * s });
        return write (panel, file) && write (detail, file.getSiblingFile (file.getFileNameWithoutExtension() + "-detail.png"));
    }

    bool run (const juce::StringArray& args)
    {
        juce::File output, header, fonts, preview;
        int numThreads = 4;

        for (int i = 0; i + 1 < args.size(); i += 2)
        {
            const auto& option = args[i];
            const auto& value = args[i + 1];

            if (option == "--output") output = juce::File (value);
            else if (option == "--header") header = juce::File (value);
            else if (option == "--fonts") fonts = juce::File (value);
            else if (option == "--preview") preview = juce::File (value);
            else if (option == "--threads") numThreads = juce::jlimit (1, 32, value.getIntValue());
            else return fail ("unknown option " + option);
        }

        if (args.size() % 2 != 0 || output == juce::File() || header == juce::File() || fonts == juce::File())
            return fail ("usage: --output <box folder> --header <header> --fonts <font folder> [--threads N] [--preview <png>]");

        Lettering letters;
        for (auto [target, name] : { std::pair<juce::Typeface::Ptr*, const char*> { &letters.legend, "DejaVuSansCondensed-Bold.ttf" },
                                     std::pair<juce::Typeface::Ptr*, const char*> { &letters.title, "DejaVuSans-Bold.ttf" } })
        {
            juce::MemoryBlock data;

            if (! fonts.getChildFile (name).loadFileAsData (data))
                return fail ("cannot read " + fonts.getChildFile (name).getFullPathName());

            *target = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

            if (*target == nullptr)
                return fail ("not a usable font: " + juce::String (name));
        }

        std::vector<BoxPlan> boxes;

        if (! planBoxes (boxes, fonts, letters))
            return false;

        if (! renderAll (boxes, numThreads))
            return fail ("cannot encode a picture");

        juce::StringArray paths, digests;
        juce::Array<juce::int64> sizes;

        for (auto& box : boxes)
        {
            juce::MemoryBlock archive;

            if (! packBox (box, archive))
                return fail ("cannot build box " + box.id);

            const auto digest = juce::MD5 (archive).toHexString();
            const auto relative = (box.id.isEmpty() ? juce::String() : box.id + "/") + digest + ".box";
            const auto folder = box.id.isEmpty() ? output : output.getChildFile (box.id);
            const auto file = folder.getChildFile (digest + ".box");

            if (! folder.createDirectory())
                return fail ("cannot create " + folder.getFullPathName());

            // Older pictures of this box have other digests: remove them.
            for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.box"))
                if (old != file)
                    old.deleteFile();

            if (! (file.existsAsFile() && file.getSize() == (juce::int64) archive.getSize())
                 && ! file.replaceWithData (archive.getData(), archive.getSize()))
                return fail ("cannot write " + file.getFullPathName());

            paths.add (relative);
            sizes.add ((juce::int64) archive.getSize());
            digests.add (digest);
        }

        if (! writeIfChanged (header, headerText (boxes, paths, sizes, digests)))
            return fail ("cannot write " + header.getFullPathName());

        if (preview != juce::File() && ! writePreview (boxes, preview))
            return fail ("cannot write " + preview.getFullPathName());

        return header.getSiblingFile (header.getFileName() + ".stamp").replaceWithText ("boxes made\n");
    }
}

int main (int argc, char** argv)
{
    bool ok = false;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        ok = run (args);
        juce::DeletedAtShutdown::deleteAll();
    }
    return ok ? 0 : 1;
}
