#include "engine/DcGuard.h"

#include <cmath>

void DcGuard::prepare (double sampleRate) noexcept
{
    meanStep = 1.0 - std::exp (-juce::MathConstants<double>::twoPi * 5.0 / sampleRate);
    reset();
}

void DcGuard::process (juce::dsp::AudioBlock<float> block, bool driving) noexcept
{
    const auto channels = std::min (block.getNumChannels(), means.size());
    const auto numSamples = block.getNumSamples();

    for (size_t ch = 0; ch < channels; ++ch)
    {
        double mean = means[ch];

        // Nothing to follow and nothing left to glide out: the signal stays as it is.
        if (! driving && mean == 0.0)
            continue;

        auto* data = block.getChannelPointer (ch);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // Undriven, the mean no longer follows the signal but fades out at the same pace.
            const double x = (double) data[i];
            mean += ((driving ? x : 0.0) - mean) * meanStep;
            data[i] = (float) (x - mean);
        }

        means[ch] = ! driving && std::abs (mean) < 1.0e-9 ? 0.0 : mean;
    }
}
