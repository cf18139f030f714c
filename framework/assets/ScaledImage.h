#pragma once

#include <juce_graphics/juce_graphics.h>

/** An image whose pixel density is a whole multiple of its logical size.

    A 2x image of 40 x 20 pixels has a scale of 2 and logical bounds of 20 x 10; drawing it at
    logical coordinates shrinks it back by its scale, so it lands sharp on a display of that
    density. Copying shares the pixel data. */
class ScaledImage
{
public:
    /** An empty value: null image, scale 0, empty bounds. */
    ScaledImage() = default;

    /** Wraps pixels drawn at the given density (1, 2, ...). */
    ScaledImage (const juce::Image& pixels, int scale);

    /** Decodes the stream with JUCE's image formats (a null image when that fails). */
    ScaledImage (juce::InputStream& stream, int scale);

    const juce::Image& getImage() const noexcept { return image; }
    int getScale() const noexcept { return scale; }
    bool isNull() const noexcept { return ! image.isValid(); }

    int getWidth() const noexcept { return bounds.getWidth(); }
    int getHeight() const noexcept { return bounds.getHeight(); }
    juce::Rectangle<int> getBounds() const noexcept { return bounds; }
    juce::Rectangle<float> getFloatBounds() const noexcept { return floatBounds; }
    float getFloatHeight() const noexcept { return floatBounds.getHeight(); }

    /** Draws the whole image with its top-left corner at logical (x, y). */
    void draw (juce::Graphics& g, int x, int y) const;

    /** Draws the logical source area of the image into the logical destination area. */
    void draw (juce::Graphics& g, juce::Rectangle<int> destination, juce::Rectangle<int> source) const;

    /** True when any pixel behind the logical point is not fully transparent. */
    bool hitTest (int x, int y) const;

    /** The density that a file name declares: "knob@2x.png" gives 2; a name without "@", a
        two-digit density or an upper-case "X" gives 0. */
    static int getScaleFromFileName (const juce::String& fileName);

private:
    void setBounds_();

    juce::Image image;
    int scale = 0;
    juce::Rectangle<int> bounds;
    juce::Rectangle<float> floatBounds;
};

/** A new image of the source's pixel format, ceil(w * factor) x ceil(h * factor) pixels, with the
    source drawn onto it scaled by factor at medium resampling quality. A null image for a null
    source or a factor that leaves no pixels. */
juce::Image rescaleImage (const juce::Image& source, float factor);
