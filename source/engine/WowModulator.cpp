#include "engine/WowModulator.h"

#include "engine/CubicRead.h"

#include <cmath>

WowModulator::WowModulator()
{
    computeCoefficients();
}

void WowModulator::computeCoefficients() noexcept
{
    phaseIncrement = { 3.4557519189487729 / sampleRate, 43.982297150257104 / sampleRate };
    randomCoeff = 1.0 - std::exp (-1.0 / (0.35 * sampleRate));
    depthCoeff = 1.0 - std::exp (-1.0 / (0.5 * sampleRate));
}

void WowModulator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    size = juce::nextPowerOfTwo ((int) std::ceil (0.05 * sampleRate));

    for (auto& buffer : buffers)
        buffer.assign ((size_t) size, 0.0f);

    computeCoefficients();
    writeIndex = 0;
    countdown = 0;
    initialised = false;
    phase = {};
    randomTarget = 0.0;
    randomStage1 = 0.0;
    randomStage2 = 0.0;
}

void WowModulator::process (juce::dsp::AudioBlock<float> block, float wowPercent) noexcept
{
    if (buffers[0].size() != (size_t) size)
        return; // not prepared: no line to read from

    const double target = juce::jlimit (0.0, 1.0, (double) wowPercent * 0.01);

    // The first block after prepare starts at the knob's value instead of fading in from 0.
    if (! initialised)
    {
        depth = target;
        initialised = true;
    }

    const auto numChannels = juce::jmin (block.getNumChannels(), buffers.size());
    const auto numSamples = block.getNumSamples();
    const int mask = size - 1;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    for (size_t i = 0; i < numSamples; ++i)
    {
        depth += (target - depth) * depthCoeff;

        for (size_t k = 0; k < phase.size(); ++k)
        {
            phase[k] += phaseIncrement[k];

            if (phase[k] >= twoPi)
                phase[k] -= twoPi;
        }

        if (countdown-- < 2)
        {
            // Two draws in this order: the hold time first, then the new target.
            countdown = (juce::int64) ((random.nextDouble() * 1.2 + 0.8) * sampleRate);
            randomTarget = 2.0 * random.nextDouble() - 1.0;
        }

        // Two cascaded lags so the wander has no corners.
        randomStage1 += (randomTarget - randomStage1) * randomCoeff;
        randomStage2 += (randomStage1 - randomStage2) * randomCoeff;

        const double delaySeconds = 0.00335 * (std::sin (phase[0]) + 1.0)
                                    + 0.0015 * (randomStage2 + 1.0)
                                    + 0.000053 * (std::sin (phase[1]) + 1.0);
        const double delaySamples = delaySeconds * depth * sampleRate;

        for (size_t k = 0; k < numChannels; ++k)
        {
            auto* data = block.getChannelPointer (k);
            auto& line = buffers[k];

            // Written before the read, so a delay of 0 returns the current sample.
            line[(size_t) writeIndex] = data[i];

            if (depth > 1.0e-6)
            {
                double x = writeIndex - delaySamples;

                while (x < 0.0)
                    x += size;

                const int j = (int) x & mask;
                const double f = x - std::floor (x);

                data[i] = (float) cubic::catmullRom<double> (line[(size_t) ((j - 1) & mask)],
                                                             line[(size_t) j],
                                                             line[(size_t) ((j + 1) & mask)],
                                                             line[(size_t) ((j + 2) & mask)],
                                                             f);
            }
        }

        writeIndex = (writeIndex + 1) & mask;
    }
}
