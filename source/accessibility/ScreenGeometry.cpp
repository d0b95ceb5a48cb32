/*
 * Converts between the framework's logical coordinates and physical screen pixels, and finds the
 * origin a client's coordinates are measured from.
 */
#include "accessibility/ScreenGeometry.h"

namespace accessibility::geometry
{
juce::Rectangle<int> physical (juce::Rectangle<int> logical)
{
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
}

juce::Point<int> logicalPoint (juce::Point<int> p)
{
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (p);
}

juce::Rectangle<int> screenBounds (const juce::AccessibilityHandler& handler)
{
    return physical (handler.getComponent().getScreenBounds());
}

juce::Point<int> originFor (const juce::AccessibilityHandler& handler, juce::uint32 kind)
{
    if (kind == inWindow)
        if (auto* top = handler.getComponent().getTopLevelComponent())
            return physical (top->getScreenBounds()).getPosition();

    if (kind == inParent)
        if (auto* parent = handler.getComponent().getParentComponent())
            return physical (parent->getScreenBounds()).getPosition();

    // Screen coordinates, an unknown kind and a missing parent all end here, with the origin at 0,
    // 0.
    return {};
}

juce::Point<int> pointFrom (juce::Point<int> origin, int x, int y)
{
    // The limit is 16777216. With an origin of 100 and x of 2147483647, the sum 2147483747 would
    // overflow an int; in 64 bits it is exact and is then cut to the limit.
    constexpr juce::int64 farthest = 1 << 24;
    const auto within = [] (juce::int64 v) { return (int) juce::jlimit (-farthest, farthest, v); };
    return { within ((juce::int64) origin.x + x), within ((juce::int64) origin.y + y) };
}

void writeRectangle (MessageWriter& w, juce::Rectangle<int> r)
{
    w.int32 (r.getX()).int32 (r.getY()).int32 (r.getWidth()).int32 (r.getHeight());
}
} // namespace accessibility::geometry
