/*
 * Draws the panel from two pictures, one painted under the children and one over them. render
 * makes both together and notes their scale in renderedScale; resized calls it with an approximate
 * scale, and drawCached calls it again when the graphics context asks for another one. The
 * pictures and renderedScale must change together, since drawing relies on the pair.
 */
#include "components/Frame.h"

#include "components/EqAxes.h"
#include "components/PixelScale.h"
#include "compat/JuceCompat.h"

namespace
{
// The decades are left out because they get brighter lines of their own, and 20 Hz because it
// falls on x = 0.
constexpr double gridHz[] = { 30,  40,  50,  60,   70,   80,   90,   200,  300,  400,  500,  600,
                              700, 800, 900, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 20000 };
constexpr double decadeHz[] = { 100, 1000, 10000 };
// 0 dB is missing because render draws the middle line itself. On this axis 12 dB lies at (1 -
// 36/48) * h, a quarter of the way down.
constexpr int levelDb[] = { 24, 12, -12, -24 };

// Lines are one physical pixel wide at their logical position.
void horizontalLine (juce::Graphics& g, float y, float w, float scale)
{
    // The position is scaled but the thickness is not, so the context must be in physical pixels:
    // at scale 2, y = 50 fills pixel row 100 alone.
    if (w > 0.0f)
        g.fillRect (juce::Rectangle<float> (0.0f, y * scale, w * scale, 1.0f));
}

void verticalLine (juce::Graphics& g, float x, float h, float scale)
{
    if (h > 0.0f)
        g.fillRect (juce::Rectangle<float> (x * scale, 0.0f, 1.0f, h * scale));
}
} // namespace

Frame::Frame()
{
    setOpaque (true);
}

void Frame::resized()
{
    render (juce::Component::getApproximateScaleFactorForComponent (this));
}

void Frame::render (float scale)
{
    scale = std::max (1.0f, scale);
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Rounded up so a partial pixel at the edge still has room (101 * 1.5 = 151.5 gives 152), and
    // at least 1 so that a panel without a size still gets valid images.
    const int pixelW = std::max (1, (int) std::ceil (w * scale)), pixelH = std::max (1, (int) std::ceil (h * scale));

    renderedScale = scale;

    if (backgroundImage.getWidth() != pixelW || backgroundImage.getHeight() != pixelH)
    {
        backgroundImage = juce::Image (juce::Image::ARGB, pixelW, pixelH, true);
        overlayImage = juce::Image (juce::Image::ARGB, pixelW, pixelH, true);
    }

    frameGradient = juce::ColourGradient (juce::Colour (0xff282929), 0.35f * w, 0.09f * h, juce::Colour (0xff050606),
                                          0.75f * w, 0.99f * h, true);
    {
        juce::Graphics g (backgroundImage);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setGradientFill (frameGradient);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));
        // Undoes the scaling used for the gradient, because the line helpers multiply by the scale
        // themselves.
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));

        g.setColour (gridColour.brighter (0.01f));
        horizontalLine (g, h / 2.0f, w, scale);
        for (auto db : levelDb)
            horizontalLine (g, (float) eqaxis::yForDecibels (db, h), w, scale);
        for (auto hz : gridHz)
            verticalLine (g, (float) eqaxis::xForFrequency (hz, w), h, scale);

        g.setColour (gridColour.brighter (0.082f));
        for (auto hz : decadeHz)
            verticalLine (g, (float) eqaxis::xForFrequency (hz, w), h, scale);

        // A dark inner edge along the top and the left.
        g.setColour (juce::Colour (0xff191a1a));
        for (int i = 0; i < 3; ++i)
        {
            horizontalLine (g, (float) i, w, scale);
            verticalLine (g, (float) i, h, scale);
        }
    }

    // The picture may be reused from an earlier render, and its transparent areas would otherwise
    // keep the old labels.
    overlayImage.clear (overlayImage.getBounds());
    {
        juce::Graphics g (overlayImage);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setFont (compat::makePlainFont (12.0f));

        g.setColour (gridColour.brighter (0.4f));
        for (auto v : levelDb)
        {
            // The labels spread over 22 pixels less than the height, so the lowest stays inside:
            // with h = 322, 24 dB gives y = -1 and -24 dB gives 299, whose 28-pixel box centres
            // the text at 313.
            const auto y = juce::roundToInt ((1.0 - (v + 24.0) / 48.0) * (h - 22.0)) - 1;
            g.drawText (juce::String (v), (int) w - 50, y, 42, 28, juce::Justification::centredRight, true);
        }

        g.setColour (gridColour.brighter (2.8f));
        const int top = (int) (0.04 * h) - 14;
        for (auto hz : decadeHz)
        {
            const auto text = hz >= 1000.0 ? juce::String ((int) (hz / 1000.0)) + "k" : juce::String ((int) hz);
            const auto x = juce::roundToInt (eqaxis::xForFrequency (hz, w));
            g.drawText (text, x - 21, top, 42, 28, juce::Justification::centred, true);
        }
        // 20 Hz is the left edge itself, where a centred label would be cut in half, so this one
        // is aligned left.
        g.drawText ("20", 2, top, 42, 28, juce::Justification::centredLeft, true);
    }
}

// The image must come in by reference: render can replace the member it refers to, and the draw
// below then uses the new picture with the new renderedScale.
void Frame::drawCached (juce::Graphics& g, const juce::Image& image)
{
    if (const auto scale = pixelscale::rerenderScale (g, renderedScale); scale > 0.0f)
        render (scale);

    pixelscale::draw (g, image, renderedScale);
}

void Frame::paint (juce::Graphics& g)
{
    drawCached (g, backgroundImage);
}

void Frame::paintOverChildren (juce::Graphics& g)
{
    drawCached (g, overlayImage);
}
