// zor_app_icon: draws the application's icon, the same design as PNG files of the given sizes
// and as an SVG file (drawn by JUCE's software renderer, written out as SVG text by hand):
//
//     zor_app_icon --output <folder> [--sizes 16,32,48,64,128,256]
//
// writes <folder>/<n>x<n>/apps/zor-tvx.png for each size and <folder>/scalable/apps/zor-tvx.svg,
// the layout of a hicolor icon theme. The same arguments give the same bytes.

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
    // The design on a 256-unit square: a dark rounded panel, the response curve of a boost and
    // a dip in amber, and two knobs below it.
    const juce::Colour panelTop (0xff3a3f47), panelBottom (0xff1c1f24), rim (0xff7a8290), curve (0xfff2b134), knob (0xffd8dce3);
    // The rim is drawn 4 units further in, so it uses this radius less 4. The SVG text repeats
    // both results as plain numbers, 44 and 40, and has to be changed along with this.
    constexpr float corner = 44.0f;

    // The control points on both sides of a joint share its height, as with 88, 112 and 136 at y
    // 62, so the curve passes through level and without a kink. The SVG path spells out the same
    // numbers.
    juce::Path responsePath()
    {
        juce::Path p;
        p.startNewSubPath (40.0f, 120.0f);
        p.cubicTo (80.0f, 120.0f, 88.0f, 62.0f, 112.0f, 62.0f);
        p.cubicTo (136.0f, 62.0f, 140.0f, 140.0f, 164.0f, 140.0f);
        p.cubicTo (186.0f, 140.0f, 190.0f, 104.0f, 216.0f, 104.0f);
        return p;
    }

    // Both outputs read these centres. Keep them whole numbers: svgText() casts them to int, so a
    // fraction would shift the knobs in the SVG only.
    const juce::Point<float> knobCentres[] = { { 92.0f, 186.0f }, { 164.0f, 186.0f } };
    constexpr float knobRadius = 24.0f;

    void draw (juce::Graphics& g, float scale)
    {
        // From here on everything is in units of the 256 square. At 64 pixels the scale is 0.25,
        // so the 14 unit curve comes out 3.5 pixels wide.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 8.0f, panelBottom, 0.0f, 248.0f, false));
        g.fillRoundedRectangle (8.0f, 8.0f, 240.0f, 240.0f, corner);
        g.setColour (rim);
        // A stroke is centred on its outline, so 8 units around an inset of 12 cover 8 to 16 and
        // the outer edge meets the panel's edge.
        g.drawRoundedRectangle (12.0f, 12.0f, 232.0f, 232.0f, corner - 4.0f, 8.0f);
        g.setColour (curve);
        g.strokePath (responsePath(), juce::PathStrokeType (14.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        for (auto c : knobCentres)
        {
            g.setColour (knob);
            g.fillEllipse (c.x - knobRadius, c.y - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius);
            g.setColour (panelBottom);
            g.drawLine (c.x, c.y, c.x + 12.0f, c.y - 17.0f, 6.0f);
        }
    }

    juce::String svgText()
    {
        juce::String s;
        s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
             "  <defs><linearGradient id=\"panel\" x1=\"0\" y1=\"8\" x2=\"0\" y2=\"248\" gradientUnits=\"userSpaceOnUse\">"
             "<stop offset=\"0\" stop-color=\"#3a3f47\"/><stop offset=\"1\" stop-color=\"#1c1f24\"/></linearGradient></defs>\n"
             "  <rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"44\" fill=\"url(#panel)\"/>\n"
             "  <rect x=\"12\" y=\"12\" width=\"232\" height=\"232\" rx=\"40\" fill=\"none\" stroke=\"#7a8290\" stroke-width=\"8\"/>\n"
             "  <path d=\"M40 120 C80 120 88 62 112 62 C136 62 140 140 164 140 C186 140 190 104 216 104\" fill=\"none\" "
             "stroke=\"#f2b134\" stroke-width=\"14\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";

        for (auto c : knobCentres)
            s << "  <circle cx=\"" << (int) c.x << "\" cy=\"" << (int) c.y << "\" r=\"" << (int) knobRadius << "\" fill=\"#d8dce3\"/>\n"
              << "  <line x1=\"" << (int) c.x << "\" y1=\"" << (int) c.y << "\" x2=\"" << (int) c.x + 12 << "\" y2=\"" << (int) c.y - 17
              << "\" stroke=\"#1c1f24\" stroke-width=\"6\"/>\n";

        return s + "</svg>\n";
    }

    bool writePng (const juce::File& file, int size)
    {
        juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
        {
            // The inner scope ends the drawing context before the image is encoded.
            juce::Graphics g (image);
            draw (g, (float) size / 256.0f);
        }

        file.getParentDirectory().createDirectory();
        // A FileOutputStream on an existing file appends to it, so an old icon has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}

int main (int argc, char* argv[])
{
    juce::File folder;
    juce::StringArray sizes { "16", "32", "48", "64", "128", "256" };

    // Options are read in pairs. A last option without a value is ignored, and an unknown one is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);

        if (option == "--output")
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--sizes")
            sizes = juce::StringArray::fromTokens (value, ",", {});
    }

    if (folder == juce::File())
    {
        std::fprintf (stderr, "usage: zor_app_icon --output <folder> [--sizes 16,32,...]\n");
        return 2;
    }

    for (const auto& size : sizes)
    {
        const int n = size.getIntValue();
        const auto file = folder.getChildFile (size + "x" + size).getChildFile ("apps").getChildFile ("zor-tvx.png");

        // Text that is no number gives 0 and fails the range check, which comes first so that no
        // such image is made. The first failure ends the run: earlier PNG files stay and the SVG
        // is not written.
        if (n < 8 || n > 1024 || ! writePng (file, n))
        {
            std::fprintf (stderr, "zor_app_icon: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    const auto svg = folder.getChildFile ("scalable").getChildFile ("apps").getChildFile ("zor-tvx.svg");
    svg.getParentDirectory().createDirectory();
    return svg.replaceWithText (svgText()) ? 0 : 1;
}
