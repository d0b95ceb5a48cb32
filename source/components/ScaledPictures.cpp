/*
 * Draws a picture through a small cache of resampled copies, each found by the source's pixel
 * store and its size in physical pixels. draw() works out that size and either stretches the
 * source directly or asks resampled() for a copy, which it places at one picture pixel per screen
 * pixel.
 */
#include "components/ScaledPictures.h"

#include "compat/JuceCompat.h"

const juce::Image& ScaledPictures::resampled (const juce::Image& source, int width, int height)
{
    const auto* key = compat::pixelStoreOf (source);

    for (auto& entry : entries)
        if (entry.source == key && entry.width == width && entry.height == height)
            return entry.picture;

    // The oldest copy made goes first; being found again does not move an entry back.
    if (entries.size() >= maxEntries)
        entries.erase (entries.begin());

    Entry entry;
    entry.source = key;
    entry.width = width;
    entry.height = height;
    entry.picture = juce::Image (juce::Image::ARGB, width, height, true);
    {
        // The inner scope ends the drawing context before the finished picture is moved into the
        // list.
        juce::Graphics g (entry.picture);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (source, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit);
    }
    entries.push_back (std::move (entry));
    // The reference holds only until the list next changes, so the caller draws with it at once.
    return entries.back().picture;
}

void ScaledPictures::draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<int> area)
{
    if (! source.isValid() || area.isEmpty())
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixelW = juce::roundToInt ((float) area.getWidth() * scale);
    const auto pixelH = juce::roundToInt ((float) area.getHeight() * scale);

    // A copy needs a whole number of pixels: at scale 1.5 a width of 50 gives 75 and passes, while
    // 51 gives 76.5 and is drawn directly. The factor of 4 bounds the memory a much enlarged
    // picture could take.
    if (scale < 1.0f || std::abs ((float) pixelW - (float) area.getWidth() * scale) > 0.01f
        || pixelW > 4 * source.getWidth() || pixelH > 4 * source.getHeight())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (source, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    const auto& picture = resampled (source, pixelW, pixelH);
    g.drawImageTransformed (
        picture, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
}
