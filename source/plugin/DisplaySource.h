#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

class AnalyserFeed;

// What the equaliser display reads of the plug-in, and no more: the parameters it follows, the
// coefficient sets the audio side publishes, the rate to draw them at, and the delayed signal for
// the spectrum. The processor is the one implementation; the widgets see only this. Message thread.
class DisplaySource
{
public:
    virtual ~DisplaySource() = default;

    virtual juce::AudioProcessorValueTreeState& getTree() noexcept = 0;

    // The peak band's (0..2) current coefficients, or null before the first prepare.
    virtual juce::dsp::IIR::Coefficients<float>::Ptr getBandCoefficients (int band) = 0;
    virtual juce::dsp::IIR::Coefficients<float>::Ptr getLowCutCoefficients() = 0;
    virtual juce::dsp::IIR::Coefficients<float>::Ptr getHighCutCoefficients() = 0;

    // The rate the coefficients belong to, and a count that moves whenever it may have changed.
    virtual double displaySampleRate() const noexcept = 0;
    virtual int displayChanges() const noexcept = 0;

    virtual AnalyserFeed& getAnalyserFeed() noexcept = 0;
};
