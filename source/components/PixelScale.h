#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "engine/ExactCompare.h"

// Static layers (grids, panels, labels) are rendered into pictures once per resize and only copied
// when painting. They are rendered at the screen's pixel scale, so that on a 200 % display a
// 1-pixel line stays one physical pixel wide while sitting where it would at 100 %.
namespace pixelscale
{
// The scale a picture for this context should have, when the one it was rendered at no longer
// fits (the window moved to a screen of another density since the last resize); 0 when it fits.
inline float rerenderScale (juce::Graphics& g, float renderedScale)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale >= 1.0f && std::abs (scale - renderedScale) > 0.01f ? scale : 0.0f;
}

// Draws a picture rendered at the given scale over the component's logical area.
inline void draw (juce::Graphics& g, const juce::Image& image, float renderedScale)
{
    if (fp::equal (renderedScale, 1.0f))
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / renderedScale));
}
} // namespace pixelscale
