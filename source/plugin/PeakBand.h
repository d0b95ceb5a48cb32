#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/PeakBandFilter.h"

#include <atomic>

// One peak band as the processor owns it: the band's four parameters, the audio filter, and the
// coefficient set the frequency display draws. The listener may run on the audio thread under
// automation, so it only notes the change; the display set is built on the message thread when
// it is asked for.
class PeakBand : private juce::AudioProcessorValueTreeState::Listener
{
public:
    PeakBand (juce::AudioProcessorValueTreeState& tree, int bandNumber);
    ~PeakBand() override;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Follows the parameters' current values and filters the wet signal in place.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // The same in two steps, for a caller that runs several bands' filters together
    // (PeakBandFilter::processInSeries).
    void followParameters() noexcept;
    PeakBandFilter& getFilter() noexcept { return filter; }

    void clearState() noexcept { filter.clearState(); }

    // Message thread only: the band's current peaking set, replaced as a whole when it changed.
    juce::dsp::IIR::Coefficients<float>::Ptr getCoefficients();

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState& tree;
    const juce::String onId, freqId, gainId, qId;
    std::atomic<float>* on = nullptr;
    std::atomic<float>* freq = nullptr;
    std::atomic<float>* gain = nullptr;
    std::atomic<float>* q = nullptr;

    PeakBandFilter filter;
    std::atomic<double> sampleRate { 44100.0 }; // published by prepare, read by the display

    std::atomic<int> changes { 0 };
    int changesShown = -1;
    juce::dsp::IIR::Coefficients<float>::Ptr coefficients;
};
