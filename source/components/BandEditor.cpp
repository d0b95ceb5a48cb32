/*
 * Binds one band's switch and three sliders to its parameters, and lets a caller refresh them
 * together or find the binding behind one.
 */
#include "components/BandEditor.h"

#include "state/Parameters.h"

BandEditor::BandEditor (juce::AudioProcessorValueTreeState& treeToUse, int bandNumber) : tree (treeToUse)
{
    onButton.setClickingTogglesState (true);

    const auto parameter = [this, bandNumber] (const char* suffix) -> juce::RangedAudioParameter& {
        // getParameter() returns null for an unknown id, so the four suffixes must match ids that
        // exist in the tree.
        return *tree.getParameter (peakParamId (bandNumber, suffix));
    };
    onAttachment = std::make_unique<ButtonBinding> (onButton, parameter ("On"));
    freqAttachment = std::make_unique<SliderBinding> (freqSlider, parameter ("Freq"));
    gainAttachment = std::make_unique<SliderBinding> (gainSlider, parameter ("Gain"));
    qAttachment = std::make_unique<SliderBinding> (qSlider, parameter ("Q"));
}

BandEditor::~BandEditor()
{
    // The bindings were built on the controls, so they go while the controls still exist.
    qAttachment.reset();
    gainAttachment.reset();
    freqAttachment.reset();
    onAttachment.reset();
}

bool BandEditor::refresh()
{
    bool moved = false;
    // refresh() stands first in the || below: the other way round, a moved frequency would leave
    // gain and Q without their refresh.
    for (auto* binding : std::initializer_list<ParameterBinding*> { onAttachment.get(), freqAttachment.get(),
                                                                    gainAttachment.get(), qAttachment.get() })
        moved = binding->refresh() || moved;
    return moved;
}

ParameterBinding& BandEditor::bindingOf (const juce::Component& control)
{
    if (&control == &freqSlider)
        return *freqAttachment;
    if (&control == &gainSlider)
        return *gainAttachment;
    if (&control == &qSlider)
        return *qAttachment;
    // A component that is none of the three sliders ends up here, not just onButton.
    return *onAttachment;
}
