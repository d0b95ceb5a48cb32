/*
 * Drives one peaking filter from four parameters of the tree along two paths: the audio path hands
 * their current values to the filter, while the display path rebuilds its own coefficients only
 * after a change counter has moved.
 */
#include "plugin/PeakBand.h"

#include "state/Parameters.h"

PeakBand::PeakBand (juce::AudioProcessorValueTreeState& t, int bandNumber)
    : tree (t),
      onId (peakParamId (bandNumber, "On")),
      freqId (peakParamId (bandNumber, "Freq")),
      gainId (peakParamId (bandNumber, "Gain")),
      qId (peakParamId (bandNumber, "Q"))
{
    on = tree.getRawParameterValue (onId);
    freq = tree.getRawParameterValue (freqId);
    gain = tree.getRawParameterValue (gainId);
    q = tree.getRawParameterValue (qId);

    // Switching the band on or off leaves its peaking set as it is: the display greys it from the
    // parameter.
    for (const auto& id : { freqId, gainId, qId })
        tree.addParameterListener (id, this);
}

PeakBand::~PeakBand()
{
    for (const auto& id : { freqId, gainId, qId })
        tree.removeParameterListener (id, this);
}

void PeakBand::prepare (const juce::dsp::ProcessSpec& spec)
{
    filter.prepare (spec);
    sampleRate.store (spec.sampleRate, std::memory_order_relaxed);
    // Counted after the rate is stored: the release pairs with the acquire in getCoefficients, so
    // whoever sees this count also sees the new rate.
    changes.fetch_add (1, std::memory_order_release);
}

void PeakBand::process (juce::dsp::AudioBlock<float> block) noexcept
{
    followParameters();
    filter.process (block);
}

void PeakBand::followParameters() noexcept
{
    filter.setTargets (on->load (std::memory_order_relaxed) > 0.5f, freq->load (std::memory_order_relaxed),
                       gain->load (std::memory_order_relaxed), q->load (std::memory_order_relaxed));
}

void PeakBand::parameterChanged (const juce::String&, float)
{
    changes.fetch_add (1, std::memory_order_relaxed);
}

juce::dsp::IIR::Coefficients<float>::Ptr PeakBand::getCoefficients()
{
    const auto seen = changes.load (std::memory_order_acquire);

    if (seen != changesShown || coefficients == nullptr)
    {
        // The count was read before the values, so a change arriving during the build moves it
        // past changesShown and the next call rebuilds.
        changesShown = seen;
        const auto c = PeakBandFilter::peakCoefficients (sampleRate.load (std::memory_order_relaxed), freq->load(),
                                                         gain->load(), q->load());
        // A new object each time, so a pointer handed out earlier keeps its values; the 1.0f is
        // a0.
        coefficients = new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]);
    }

    return coefficients;
}
