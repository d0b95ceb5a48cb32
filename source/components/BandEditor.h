#pragma once

#include "components/ParameterBinding.h"

#include <array>
#include <memory>

// The four controls of one peak band, bound to its parameters. The window never shows them: it
// uses them as the per-band model behind its shared band knobs.
class BandEditor : public juce::Component
{
public:
    BandEditor (juce::AudioProcessorValueTreeState& tree, int bandNumber);
    ~BandEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    // Message thread: brings the four controls up to the parameters; true when any moved.
    bool refresh();

    juce::ToggleButton onButton;
    juce::Slider freqSlider, gainSlider, qSlider;

    // The binding behind a control, for edits that open a gesture before the control changes.
    ParameterBinding& bindingOf (const juce::Component& control);

private:
    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<ButtonBinding> onAttachment;
    std::unique_ptr<SliderBinding> freqAttachment, gainAttachment, qAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandEditor)
};
