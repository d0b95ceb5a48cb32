#include "components/EqualiserDisplay.h"

#include "plugin/DisplaySource.h"
#include "state/Parameters.h"

namespace
{
std::vector<XYPad::ParameterPair> peakHandles (juce::AudioProcessorValueTreeState& tree)
{
    std::vector<XYPad::ParameterPair> pairs;
    for (int band = 1; band <= paramId::numBands; ++band)
        pairs.push_back (
            { tree.getParameter (peakParamId (band, "Freq")), tree.getParameter (peakParamId (band, "Gain")) });
    return pairs;
}
} // namespace

EqualiserDisplay::EqualiserDisplay (DisplaySource& p)
    : analyser (p.getAnalyserFeed(), [&p] { return p.displaySampleRate(); }),
      curve (p),
      pad (peakHandles (p.getTree())),
      handles (pad, *p.getTree().getParameter (paramId::lowCut), *p.getTree().getParameter (paramId::highCut))
{
    for (auto* layer : std::initializer_list<juce::Component*> { &analyser, &curve, &pad })
        addAndMakeVisible (layer);

    // What screen readers call the layers; the display holds them (and the handles) in its own
    // branch of the accessibility tree. The keyboard still reaches the pad in the window's order.
    analyser.setTitle ("Spectrum");
    curve.setTitle ("Filter curve");
    pad.setTitle ("Equaliser bands");
    setFocusContainerType (FocusContainerType::focusContainer);

    pad.addCutHandle (p.getTree().getParameter (paramId::lowCut));
    pad.addCutHandle (p.getTree().getParameter (paramId::highCut));
}

void EqualiserDisplay::resized()
{
    Frame::resized();

    for (auto* layer : std::initializer_list<juce::Component*> { &analyser, &curve, &pad })
        layer->setBounds (getLocalBounds());
    handles.refresh();
}
