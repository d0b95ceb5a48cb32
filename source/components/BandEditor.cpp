#include "components/BandEditor.h"

#include "core/Parameters.h"

BandEditor::BandEditor (juce::AudioProcessorValueTreeState& treeToUse, int bandNumber) : tree (treeToUse)
{
    onButton.setClickingTogglesState (true);

    onAttachment = std::make_unique<ButtonAttachment> (tree, peakParamId (bandNumber, "On"), onButton);
    freqAttachment = std::make_unique<SliderAttachment> (tree, peakParamId (bandNumber, "Freq"), freqSlider);
    gainAttachment = std::make_unique<SliderAttachment> (tree, peakParamId (bandNumber, "Gain"), gainSlider);
    qAttachment = std::make_unique<SliderAttachment> (tree, peakParamId (bandNumber, "Q"), qSlider);
}

BandEditor::~BandEditor()
{
    qAttachment.reset();
    gainAttachment.reset();
    freqAttachment.reset();
    onAttachment.reset();
}
