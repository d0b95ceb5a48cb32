/*
 * Crossfades a stage's output with its unprocessed input when the stage is switched. beginBlock
 * stores the input and says whether to run the stage; endBlock then blends in place, using the
 * sizes and target beginBlock left, so both need the same block. A fade may span several blocks,
 * with current carrying its position.
 */
#include "engine/SmoothBypass.h"
#include "engine/ExactCompare.h"

void SmoothBypass::prepare (int blockSize, int channels, double sampleRate)
{
    // At 48 kHz this is 1/960 per sample; the floor keeps the step at 1 or less.
    step = 1.0f / std::max (0.02f * (float) sampleRate, 1.0f);
    dryCopy.setSize (std::max (1, channels), std::max (1, blockSize));
    initialised = false;
}

bool SmoothBypass::beginBlock (juce::dsp::AudioBlock<float> block, bool enabled) noexcept
{
    target = enabled ? 1.0f : 0.0f;

    if (! initialised)
    {
        // The first block after prepare takes the switch position without a fade.
        current = target;
        initialised = true;
    }

    numSamples = (int) block.getNumSamples();
    numChannels = std::min (dryCopy.getNumChannels(), (int) block.getNumChannels());

    if (! fp::equal (current, target))
    {
        // A piece that does not fit the copy switches at once at its end instead of fading.
        switching = dryCopy.getNumSamples() >= numSamples;

        if (switching)
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::copy (dryCopy.getWritePointer (channel),
                                                   block.getChannelPointer ((size_t) channel), numSamples);
    }
    else
    {
        switching = false;
    }

    return enabled || current > 0.0f;
}

void SmoothBypass::endBlock (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! switching)
    {
        current = target;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Clamping lands exactly on target, which the equality test in beginBlock needs to end the
        // fade.
        current = current < target ? std::min (current + step, target) : std::max (current - step, target);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = block.getChannelPointer ((size_t) channel);
            out[i] = out[i] * current + dryCopy.getSample (channel, i) * (1.0f - current);
        }
    }
}
