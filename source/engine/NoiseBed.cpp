#include "engine/NoiseBed.h"

#include <cmath>

NoiseBed::NoiseBed (std::shared_ptr<NoiseLibrary> sharedLibrary)
    : library (std::move (sharedLibrary))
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

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        // The envelope hears the signal before any noise of this sample is added.
        float v = 0.0f;

        for (size_t k = 0; k < numChannels; ++k)
            v = juce::jmax (v, std::abs (block.getSample ((int) k, (int) i)));

        envelope += (v - envelope) * (v > envelope ? attackCoeff : releaseCoeff);

        // A type change fades the old source out, then the new one in.
        if (currentType == targetType)
        {
            typeGain = juce::jmin (1.0f, typeGain + typeFadeStep);
        }
        else
        {
            typeGain -= typeFadeStep;

            if (typeGain <= 0.0f)
            {
                typeGain = 0.0f;
                currentType = targetType;
            }
        }

        const float a = envelope * level * typeGain;

        if (currentType == 0)
        {
            for (size_t k = 0; k < numChannels; ++k)
            {
                generator = generator * 1664525u + 1013904223u;
                // 0.1732 / 2^31: uniform noise of peak 0.1732, i.e. an RMS of 0.1.
                block.getChannelPointer (k)[i] += (float) (juce::int32) generator * 8.06525333e-11f * a;
            }

            continue;
        }

        if (library == nullptr)
            continue;

        const auto& loop = library->getLoop (currentType);
        const int length = loop.getNumSamples();

        if (length < 2)
            continue;

        if (position >= length)
            position = std::fmod (position, (double) length);

        const bool monoLoop = loop.getNumChannels() == 1;

        for (size_t k = 0; k < numChannels; ++k)
        {
            // A one-channel recording still gives decorrelated sides: the right reads half a
            // loop later.
            double p = position + (k == 1 && monoLoop ? length * 0.5 : 0.0);

            if (p >= length)
                p -= length;

            const int j = (int) p;
            const auto f = (float) (p - j);
            const float* src = loop.getReadPointer (monoLoop ? 0 : (int) k);
            const float s = src[j] + (src[j + 1 == length ? 0 : j + 1] - src[j]) * f;
            block.getChannelPointer (k)[i] += s * a;
        }

        position += rate;
    }
}
