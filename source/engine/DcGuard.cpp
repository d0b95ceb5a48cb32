#include "engine/DcGuard.h"
#include "engine/SamplePair.h"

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

    // Each mean is one recurrence whose every step waits for the one before: two channels that
    // both run go through it in the two lanes of a pair, so that their waiting overlaps, with each
    // lane's arithmetic exactly that of the loop below.
    if (channels == 2 && (driving || (means[0] != 0.0 && means[1] != 0.0)))
    {
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);
        const SamplePair step (meanStep);
        SamplePair mean (means[0], means[1]);

        for (size_t i = 0; i < numSamples; ++i)
        {
            const SamplePair x ((double) left[i], (double) right[i]);
            mean = mean + ((driving ? x : SamplePair (0.0)) - mean) * step;
            const SamplePair y = x - mean;
            left[i] = (float) y.left();
            right[i] = (float) y.right();
        }

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double m = ch == 0 ? mean.left() : mean.right();
            means[ch] = ! driving && std::abs (m) < 1.0e-9 ? 0.0 : m;
        }

        return;
    }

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
