#include "framework/assets/ScaledImage.h"

#include <cmath>

ScaledImage::ScaledImage (const juce::Image& pixels, int scaleToUse)
    : image (pixels), scale (scaleToUse)
{
    setBounds_();
}

ScaledImage::ScaledImage (juce::InputStream& stream, int scaleToUse)
    : image (juce::ImageFileFormat::loadFrom (stream)), scale (scaleToUse)
{
    setBounds_();
}

void ScaledImage::setBounds_()
{
    // A density below 1 would divide by zero; such a value describes no drawable image.
    if (scale < 1 || ! image.isValid())
    {
        bounds = {};
        floatBounds = {};
        return;
    }

    const int w = image.getWidth();
    const int h = image.getHeight();
    bounds = { 0, 0, w / scale, h / scale };
    floatBounds = { 0.0f, 0.0f, (float) w / (float) scale, (float) h / (float) scale };
}

void ScaledImage::draw (juce::Graphics& g, int x, int y) const
{
    if (! image.isValid() || scale < 1)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / (float) scale));
    g.drawImageAt (image, x * scale, y * scale);
}

void ScaledImage::draw (juce::Graphics& g, juce::Rectangle<int> destination, juce::Rectangle<int> source) const
{
    if (! image.isValid() || scale < 1)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (1.0f / (float) scale));
    g.drawImage (image,
                 destination.getX() * scale, destination.getY() * scale,
                 destination.getWidth() * scale, destination.getHeight() * scale,
                 source.getX() * scale, source.getY() * scale,
                 source.getWidth() * scale, source.getHeight() * scale);
}

bool ScaledImage::hitTest (int x, int y) const
{
    if (! image.isValid())
        return false;

    for (int i = 0; i < scale; ++i)
        for (int j = 0; j < scale; ++j)
            if (image.getPixelAt (x * scale + j, y * scale + i).getAlpha() != 0)
                return true;

    return false;
}

int ScaledImage::getScaleFromFileName (const juce::String& fileName)
{
    const int at = fileName.lastIndexOfChar ('@');
    const auto density = at < 0 ? juce::String()
                                : fileName.substring (at + 1).upToFirstOccurrenceOf (".", false, false);

    if (density.length() == 2 && juce::CharacterFunctions::isDigit (density[0]) && density[1] == 'x')
        return density[0] - '0';

    return 0;
}

juce::Image rescaleImage (const juce::Image& source, float factor)
{
    if (! source.isValid() || ! (factor > 0.0f))
        return {};

    const auto width = (int) std::ceil ((float) source.getWidth() * factor);
    const auto height = (int) std::ceil ((float) source.getHeight() * factor);

    if (width <= 0 || height <= 0)
        return {};

    juce::Image result (source.getFormat(), width, height, true);
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImageTransformed (source, juce::AffineTransform::scale (factor));
    return result;
}
