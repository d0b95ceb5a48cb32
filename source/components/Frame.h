#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark panel that holds the equaliser display: a gradient with the frequency and level grid
// behind its children (analyser, curve, XY pad) and the scale labels in front of them.
//
// Both layers are rendered into pictures when the size changes, so the analyser's thirty repaints
// a second only copy them. The pictures are made at the display's pixel scale, so grid lines stay
// one physical pixel wide on a high-density screen while sitting where they would at 100 %.
class Frame : public juce::Component
{
public:
    Frame();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    static constexpr juce::uint32 gridArgb = 0xff494a4a;

private:
    void render (float scale);
    void drawCached (juce::Graphics&, const juce::Image&);

    juce::Image backgroundImage, overlayImage;
    juce::ColourGradient frameGradient;
    juce::Colour gridColour { gridArgb };
    float renderedScale = 0.0f; // physical pixels per logical pixel of the two pictures

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Frame)
};
