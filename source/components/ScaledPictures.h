#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Pictures resampled once to the size they are shown at, then only copied. Knob and button
// pictures are several times larger than they appear, and resampling them at every repaint was
// the largest part of drawing the window; the copy shows the same pixels.
class ScaledPictures
{
public:
    // Draws the whole source picture into the integer rectangle, from a copy resampled (with high
    // quality) for the context's pixel scale. Contexts that are rotated or skewed, or not an
    // integer scale away from the copy, draw the source directly.
    void draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<int> area);

    // Forgets every copy; call it before a source picture is replaced or freed.
    void clear() { entries.clear(); }

private:
    struct Entry
    {
        const void* source = nullptr; // the source's pixel store
        int width = 0, height = 0;    // in physical pixels
        juce::Image picture;
    };

    const juce::Image& resampled (const juce::Image& source, int width, int height);

    std::vector<Entry> entries; // newest last; a few sizes per picture at most
    static constexpr size_t maxEntries = 24;
};
