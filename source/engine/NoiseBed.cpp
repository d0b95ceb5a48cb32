#include "engine/NoiseBed.h"

#include <cmath>

NoiseBed::NoiseBed (std::shared_ptr<NoiseLibrary> sharedLibrary) : library (std::move (sharedLibrary))
{
    computeCoefficients();
}

void NoiseBed::computeCoefficients() noexcept
{
    attackCoeff = (float) (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    releaseCoeff = (float) (1.0 - std::exp (-1.0 / (0.15 * sampleRate)));
}

void NoiseBed::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    computeCoefficients();
    typeFadeStep = (float) (1.0 / juce::jmax (1.0, 0.01 * sampleRate));
    rate = (library != nullptr ? library->getSampleRate() : 44100.0) / sampleRate;
    envelope = 0.0f;
    position = 0.0;
    typeGain = 1.0f;
}

void NoiseBed::restart()
{
    *this = NoiseBed (std::move (library));
}

void NoiseBed::process (juce::dsp::AudioBlock<float> block, float noisePercent, float noiseType) noexcept
{
    targetType = (int) juce::jlimit (0.0f, (float) (NoiseLibrary::numTypes - 1), noiseType);

    const float amount = juce::jlimit (0.0f, 1.0f, noisePercent * 0.01f);

    // Fully idle: snap to the chosen source so that raising "Noise" starts it at once.
    if (amount <= 0.0f)
    {
        envelope = 0.0f;
        currentType = targetType;
        typeGain = 1.0f;
        return;
    }

    const float level = amount * amount * 0.0894f;
    const auto numChannels = juce::jmin (block.getNumChannels(), (size_t) 2);
    float* const channels[2] = { block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr };

    // State in locals through the loop (as members, every float written to the block might be one
    // of them and would force a reload), written back after it.
    float follower = envelope, gain = typeGain;
    int playing = currentType;
    juce::uint32 state = generator;
    double playPosition = position;

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        // The envelope hears the signal before any noise of this sample is added.
        float v = 0.0f;

        for (size_t k = 0; k < numChannels; ++k)
            v = juce::jmax (v, std::abs (channels[k][i]));

        follower += (v - follower) * (v > follower ? attackCoeff : releaseCoeff);

        // A type change fades the old source out, then the new one in.
        if (playing == targetType)
        {
            gain = juce::jmin (1.0f, gain + typeFadeStep);
        }
        else
        {
            gain -= typeFadeStep;

            if (gain <= 0.0f)
            {
                gain = 0.0f;
                playing = targetType;
            }
        }

        const float a = follower * level * gain;

        if (playing == 0)
        {
            for (size_t k = 0; k < numChannels; ++k)
            {
                state = state * 1664525u + 1013904223u;
                // 0.1732 / 2^31: uniform noise of peak 0.1732, i.e. an RMS of 0.1.
                channels[k][i] += (float) (juce::int32) state * 8.06525333e-11f * a;
            }

            continue;
        }

        if (library == nullptr)
            continue;

        const auto& loop = library->getLoop (playing);
        const int length = loop.getNumSamples();

        if (length < 2)
            continue;

        if (playPosition >= length)
            playPosition = std::fmod (playPosition, (double) length);

        const bool monoLoop = loop.getNumChannels() == 1;

        for (size_t k = 0; k < numChannels; ++k)
        {
            // A one-channel recording still gives decorrelated sides: the right reads half a
            // loop later.
            double p = playPosition + (k == 1 && monoLoop ? length * 0.5 : 0.0);

            if (p >= length)
                p -= length;

            const int j = (int) p;
            const auto f = (float) (p - j);
            const float* src = loop.getReadPointer (monoLoop ? 0 : (int) k);
            const float s = src[j] + (src[j + 1 == length ? 0 : j + 1] - src[j]) * f;
            channels[k][i] += s * a;
        }

        playPosition += rate;
    }

    envelope = follower;
    typeGain = gain;
    currentType = playing;
    generator = state;
    position = playPosition;
}
