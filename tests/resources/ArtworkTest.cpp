// The pictures and the typeface the window draws with, checked from the bytes the plug-in carries: the
// look-and-feel slices pills into ends and a stretched middle, and the delay display draws into the bezel's
// glass by fixed coordinates, so both depend on the pictures' geometry, not just on their existence.

#include <MorvaneBinary.h>
#include "compat/JuceCompat.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

namespace
{
struct Picture
{
    const char* name;
    const char* data;
    int size;
    int width, height;
    bool palette; // the look-and-feel's nine are shipped as 8-bit palette PNGs to keep the binary small
};

const Picture pictures[] = {
    { "fader_thumb", MorvaneBinary::fader_thumb_png, MorvaneBinary::fader_thumb_pngSize, 200, 200, true },
    { "knob", MorvaneBinary::knob_png, MorvaneBinary::knob_pngSize, 300, 300, true },
    { "knob_glow", MorvaneBinary::knob_glow_png, MorvaneBinary::knob_glow_pngSize, 300, 300, true },
    { "pill_off", MorvaneBinary::pill_off_png, MorvaneBinary::pill_off_pngSize, 400, 200, true },
    { "pill_on", MorvaneBinary::pill_on_png, MorvaneBinary::pill_on_pngSize, 400, 200, true },
    { "round_off", MorvaneBinary::round_off_png, MorvaneBinary::round_off_pngSize, 200, 200, true },
    { "round_on", MorvaneBinary::round_on_png, MorvaneBinary::round_on_pngSize, 200, 200, true },
    { "long_pill_off", MorvaneBinary::long_pill_off_png, MorvaneBinary::long_pill_off_pngSize, 400, 200, true },
    { "long_pill_on", MorvaneBinary::long_pill_on_png, MorvaneBinary::long_pill_on_pngSize, 400, 200, true },
    { "logo", MorvaneBinary::logo_png, MorvaneBinary::logo_pngSize, 4000, 850, false },
    { "power_off", MorvaneBinary::power_off_png, MorvaneBinary::power_off_pngSize, 100, 100, false },
    { "power_on", MorvaneBinary::power_on_png, MorvaneBinary::power_on_pngSize, 100, 100, false },
    { "bezel", MorvaneBinary::bezel_png, MorvaneBinary::bezel_pngSize, 730, 1000, false },
    { "texture", MorvaneBinary::texture_jpg, MorvaneBinary::texture_jpgSize, 200, 200, false },
};

const Picture& picture (const char* name)
{
    for (const auto& p : pictures)
        if (juce::String (p.name) == name)
            return p;
    throw std::invalid_argument (name);
}

bool isPng (const Picture& p)
{
    return p.size > 26 && p.data[1] == 'P' && p.data[2] == 'N' && p.data[3] == 'G';
}

juce::Font fontFor (const juce::Typeface::Ptr& typeface, float height)
{
    return compat::makeFont (typeface, height);
}

class Artwork : public ::testing::Test
{
protected:
    static juce::Image load (const Picture& p) { return juce::ImageCache::getFromMemory (p.data, p.size); }

    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (Artwork, EveryPictureDecodesToItsSizeAndFormat)
{
    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.name);
        const auto image = load (p);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);

        if (! isPng (p))
            continue;

        // IHDR: bit depth at byte 24, colour type at 25 (3 = palette).
        EXPECT_EQ (p.palette, p.data[24] == 8 && p.data[25] == 3);
        // Every PNG is a shape on a transparent ground; an opaque corner would show as a box in the window.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (p.width - 1, p.height - 1).getAlpha(), 0);
    }
}

TEST_F (Artwork, PillEndsAreMirroredSemicirclesCentredHalfAHeightIn)
{
    for (const auto& p : pictures)
    {
        if (p.width != 2 * p.height)
            continue;

        SCOPED_TRACE (p.name);
        const auto image = load (p);
        const int w = image.getWidth(), h = image.getHeight();
        auto alpha = [&] (int x, int y) { return (int) image.getPixelAt (x, y).getAlpha(); };

        // The look-and-feel draws the left and right H x H squares as the two ends.
        int maxDiff = 0;
        double sumDiff = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < h; ++x)
            {
                const int d = std::abs (alpha (x, y) - alpha (w - 1 - x, y));
                maxDiff = std::max (maxDiff, d);
                sumDiff += d;
            }
        EXPECT_LE (maxDiff, 40); // palette rounding of single pixels
        EXPECT_LT (sumDiff / (h * h), 2.0);

        // The solid body (shadow and glow stay fainter): its edge in the left square follows a circle centred at
        // x = H/2 whose diameter is the body's height, so the end is fully rounded and the middle is straight.
        constexpr int solid = 230;
        auto leftEdge = [&] (int y) {
            for (int x = 0; x < h; ++x)
                if (alpha (x, y) >= solid)
                    return x;
            return -1;
        };
        int top = 0, bottom = h - 1;
        while (top < h && alpha (h / 2, top) < solid)
            ++top;
        while (bottom > 0 && alpha (h / 2, bottom) < solid)
            --bottom;
        ASSERT_LT (top, bottom);

        const double centreY = 0.5 * (top + bottom);
        const double radius = 0.5 * h - leftEdge ((int) centreY);
        EXPECT_GT (radius, 0.3 * h);
        EXPECT_NEAR (bottom - top + 1, 2.0 * radius, 2.5);

        for (int y = top; y <= bottom; ++y)
        {
            const double dy = y - centreY;
            if (std::abs (dy) > 0.9 * radius)
                continue;
            const double expected = 0.5 * h - std::sqrt (radius * radius - dy * dy);
            EXPECT_NEAR (leftEdge (y), expected, 2.0) << "row " << y;
        }
    }
}

TEST_F (Artwork, BezelFrameAndGlassSitWhereTheDisplayDrawsThem)
{
    const auto bezel = load (picture ("bezel"));
    ASSERT_EQ (bezel.getWidth(), 730);

    // Green hue, allowing for the pale highlight along the lit edges.
    auto green = [&] (int x, int y) {
        const auto c = bezel.getPixelAt (x, y);
        return c.getAlpha() == 255 && c.getHue() > 0.25f && c.getHue() < 0.5f && c.getSaturation() > 0.15f;
    };
    auto glass = [&] (int x, int y) {
        const auto c = bezel.getPixelAt (x, y);
        return c.getAlpha() == 255 && c.getBrightness() < 0.3f;
    };
    auto shadowOnly = [&] (int x, int y) { return bezel.getPixelAt (x, y).getAlpha() < 200; };

    // The visible frame starts 51 units in from the left and top and is 627 wide; outside it only shadow.
    for (int y : { 200, 500, 800 })
    {
        SCOPED_TRACE (y);
        EXPECT_TRUE (shadowOnly (50, y));
        EXPECT_TRUE (green (51, y));
        EXPECT_TRUE (green (78, y));
        EXPECT_TRUE (green (677, y));
        EXPECT_TRUE (shadowOnly (678, y));
    }
    for (int x : { 200, 364, 520 })
    {
        SCOPED_TRACE (x);
        EXPECT_TRUE (shadowOnly (x, 50));
        EXPECT_TRUE (green (x, 51));
    }

    // Glass (106, 124, 515, 765): its first and last rows and columns are glass, their neighbours frame.
    const juce::Rectangle<int> glassArea (106, 124, 515, 765);
    EXPECT_TRUE (glass (glassArea.getX(), 500) && green (glassArea.getX() - 1, 500));
    EXPECT_TRUE (glass (glassArea.getRight() - 1, 500) && green (glassArea.getRight(), 500));
    EXPECT_TRUE (glass (364, glassArea.getY()) && green (364, glassArea.getY() - 1));
    EXPECT_TRUE (glass (364, glassArea.getBottom() - 1) && green (364, glassArea.getBottom()));

    // The display's drawing area, the glass inset by 17 with corners of 38, is dark and opaque throughout.
    juce::Path screen;
    screen.addRoundedRectangle (123.0f, 141.0f, 481.0f, 731.0f, 38.0f);
    int samples = 0;
    for (int y = 141; y < 872; y += 7)
        for (int x = 123; x < 604; x += 7)
            if (screen.contains ((float) x + 0.5f, (float) y + 0.5f))
            {
                EXPECT_TRUE (glass (x, y)) << x << ", " << y;
                ++samples;
            }
    EXPECT_GT (samples, 6000);
}

TEST_F (Artwork, TypefaceLoadsFromMemoryWithEveryGlyphTheLabelsUse)
{
    const auto typeface = juce::Typeface::createSystemTypefaceFor (MorvaneBinary::spartan_medium_otf,
                                                                   (size_t) MorvaneBinary::spartan_medium_otfSize);
    ASSERT_NE (typeface, nullptr);
    const auto font = fontFor (typeface, 40.0f);

    // A character the font lacks falls back to one placeholder shape, so every character must have its own.
    const juce::String characters ("0123456789.%-:<>/ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    std::set<juce::String> outlines;
    for (auto c : characters)
    {
        const auto text = juce::String::charToString (c);
        SCOPED_TRACE (text.toStdString());
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        ASSERT_EQ (glyphs.getNumGlyphs(), 1);

        juce::Path outline;
        glyphs.getGlyph (0).createPath (outline);
        EXPECT_FALSE (outline.isEmpty());
        EXPECT_GT (outline.getBounds().getWidth(), 0.0f);
        outlines.insert (outline.toString());
    }
    EXPECT_EQ ((int) outlines.size(), characters.length());

    // The space has an advance of its own: "1 1" is wider than "11".
    auto width = [&] (const juce::String& text) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    };
    EXPECT_GT (width ("1 1"), width ("11") + 2.0f);
}
