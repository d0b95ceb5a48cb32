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
      pad (peakHandles (p.getTree()))
{
    for (auto* layer : std::initializer_list<juce::Component*> { &analyser, &curve, &pad })
        addAndMakeVisible (layer);

    // What screen readers call the layers.
    analyser.setTitle ("Spectrum");
    curve.setTitle ("Filter curve");
    pad.setTitle ("Equaliser bands");

    pad.addCutHandle (p.getTree().getParameter (paramId::lowCut));
    pad.addCutHandle (p.getTree().getParameter (paramId::highCut));
}

void EqualiserDisplay::resized()
{
    Frame::resized();

    for (auto* layer : std::initializer_list<juce::Component*> { &analyser, &curve, &pad })
        layer->setBounds (getLocalBounds());
}
