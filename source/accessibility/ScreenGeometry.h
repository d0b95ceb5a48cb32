#pragma once

#include "accessibility/Message.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Where things are, in the terms AT-SPI asks in: the screen's physical pixels, measured from the
// screen, the window or the parent as the caller chooses.
namespace accessibility::geometry
{
// AT-SPI's coordinate kinds.
enum Coordinates : juce::uint32
{
    onScreen = 0,
    inWindow = 1,
    inParent = 2
};

juce::Rectangle<int> physical (juce::Rectangle<int> logical);
juce::Point<int> logicalPoint (juce::Point<int> physicalPoint);
juce::Rectangle<int> screenBounds (const juce::AccessibilityHandler&);

// The origin that a coordinate kind measures from, in screen pixels.
juce::Point<int> originFor (const juce::AccessibilityHandler&, juce::uint32 kind);

// A point that a client gives, measured from an origin, in screen pixels: added without overflow
// and kept within a range no screen reaches, whatever the client sent.
juce::Point<int> pointFrom (juce::Point<int> origin, int x, int y);

// x, y, width and height as four 32-bit integers.
void writeRectangle (MessageWriter&, juce::Rectangle<int>);
} // namespace accessibility::geometry
