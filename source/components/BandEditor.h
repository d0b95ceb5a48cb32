#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The four controls of one peak band, attached to its parameters. The window never shows them: it
// uses them as the per-band model behind its shared band knobs.
class BandEditor : public juce::Component
{
public:
    BandEditor (juce::AudioProcessorValueTreeState& tree, int bandNumber);
    ~BandEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    juce::ToggleButton onButton;
    juce::Slider freqSlider, gainSlider, qSlider;

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<ButtonAttachment> onAttachment;
    std::unique_ptr<SliderAttachment> freqAttachment, gainAttachment, qAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandEditor)
};
